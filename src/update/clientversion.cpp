#include "update/clientversion.h"

namespace {
// Defaults so that code running before start-up (tests, the checker) sees the
// build's own values.
QString g_version = QStringLiteral(VARNOCK_VERSION);
QString g_buildDate = QStringLiteral("1403/06/10");
} // namespace

QString ClientVersion()
{
    return g_version;
}

QString BuildDate()
{
    return g_buildDate;
}

void SetClientVersion(const QString &version, const QString &buildDate)
{
    g_version = version;
    g_buildDate = buildDate;
}
