#pragma once

#include "store/recordstore.h"

#include <QString>
#include <QUrl>

namespace recordd {

// What a client may write into the shared game cache, which every
// installation reads: a real title ID, a version NN.NN, texts no longer than
// the desktop program's own table holds, and an icon that is empty, a path
// on the catalogue or an address on the catalogue's image host.
class GameCheck
{
public:
    explicit GameCheck(const QUrl &imageHost);

    [[nodiscard]] bool check(const FieldValues &values, QString *error) const;

    static bool isTitleId(const QString &code);
    static bool isVersion(const QString &version);
    bool isIcon(const QString &icon) const;

private:
    QUrl m_imageHost;
};

} // namespace recordd
