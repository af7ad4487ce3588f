#include "apppath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString executableDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before a QCoreApplication exists (or in tools without one) ask the system.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists())
        return self.canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    return QDir::currentPath();
}

QString GetAppPath(const QString &sub)
{
    QString base = qEnvironmentVariable("VARNOCK_HOME");
    if (base.isEmpty())
        base = executableDir();
    QString path = QDir::toNativeSeparators(QDir::cleanPath(base));
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    if (!sub.isEmpty()) {
        QString s = sub;
        s.replace(QLatin1Char('\\'), QDir::separator());
        s.replace(QLatin1Char('/'), QDir::separator());
        path += s;
        if (!path.endsWith(QDir::separator()))
            path += QDir::separator();
    }
    if (!QDir().mkpath(path))
        return QString();
    return path;
}
