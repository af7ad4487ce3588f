#include "platform/desktopopen.h"

#include "foundation/eventlog.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace DesktopOpen {

namespace {

Hook &hook()
{
    static Hook instance;
    return instance;
}

bool dispatch(const QUrl &url)
{
    if (hook())
        return hook()(url);
    return QDesktopServices::openUrl(url);
}

} // namespace

bool openUrl(const QUrl &url)
{
    // Addresses are built from catalogue answers and file names: open only
    // what a browser should get, never a local program or file.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        AddLog(QStringLiteral("DesktopOpen"), QStringLiteral("openUrl.Error"),
               url.toDisplayString(), true);
        return false;
    }
    const bool opened = dispatch(url);
    if (!opened)
        AddLog(QStringLiteral("DesktopOpen"), QStringLiteral("openUrl.Error"),
               url.toDisplayString(), true);
    return opened;
}

bool openFolder(const QString &path)
{
    // A file URL goes to the file manager as data; nothing runs through a shell.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir()) {
        AddLog(QStringLiteral("DesktopOpen"), QStringLiteral("openFolder.Error"),
               QDir::toNativeSeparators(path), true);
        return false;
    }
    const bool opened = dispatch(QUrl::fromLocalFile(info.absoluteFilePath()));
    if (!opened)
        AddLog(QStringLiteral("DesktopOpen"), QStringLiteral("openFolder.Error"),
               QDir::toNativeSeparators(path), true);
    return opened;
}

void setHook(Hook newHook)
{
    hook() = std::move(newHook);
}

} // namespace DesktopOpen

DesktopOpenRecorder::DesktopOpenRecorder()
{
    DesktopOpen::setHook([this](const QUrl &url) {
        m_opened.append(url);
        return true;
    });
}

DesktopOpenRecorder::~DesktopOpenRecorder()
{
    DesktopOpen::setHook({});
}
