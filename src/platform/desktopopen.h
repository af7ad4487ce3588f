#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Opening web addresses in the user's browser and folders in the file manager.
// Nothing is passed through a shell: a folder becomes a file URL, and only
// http and https addresses are opened.
namespace DesktopOpen {

bool openUrl(const QUrl &url);
bool openFolder(const QString &path);

// Replaces the system for tests: the hook receives what would be opened and
// returns the result to report. An empty hook restores the system.
using Hook = std::function<bool(const QUrl &)>;
void setHook(Hook hook);

} // namespace DesktopOpen

// Records what would be opened while it lives (tests, screenshots).
class DesktopOpenRecorder
{
public:
    DesktopOpenRecorder();
    ~DesktopOpenRecorder();
    DesktopOpenRecorder(const DesktopOpenRecorder &) = delete;
    DesktopOpenRecorder &operator=(const DesktopOpenRecorder &) = delete;

    const QList<QUrl> &opened() const { return m_opened; }

private:
    QList<QUrl> m_opened;
};
