#include "apppath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace {

struct ProgramFolder
{
    QString path;
    AppLayout layout = AppLayout::Portable;
};

// Where an installation keeps the program's shared files: <prefix>/share/varnock
// for <prefix>/bin.
QString shareFolderOf(const QString &programFolder)
{
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/varnock"));
}

AppLayout layoutOf(const QString &folder, bool writable)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder)
    Q_UNUSED(writable)
    return AppLayout::Portable;
#else
    if (!writable)
        return AppLayout::Installed;
    // Root can write /usr/bin; the installation's share folder tells it apart
    // from a portable folder, which keeps its shipped files beside the program.
    return QFileInfo(shareFolderOf(folder)).isDir() ? AppLayout::Installed : AppLayout::Portable;
#endif
}

std::mutex testingMutex;
bool testingSet = false;
ProgramFolder testingFolder;

ProgramFolder programFolder()
{
    {
        std::lock_guard<std::mutex> lock(testingMutex);
        if (testingSet)
            return testingFolder;
    }
    // The executable does not move while it runs.
    static const ProgramFolder real = [] {
        ProgramFolder f;
        f.path = executableDir();
        f.layout = layoutOf(f.path, QFileInfo(f.path).isWritable());
        return f;
    }();
    return real;
}

// An XDG base folder: the variable when it holds an absolute path (relative
// ones are invalid and ignored), else its default below the home folder.
QString xdgFolder(const char *variable, const QString &fallback)
{
    QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1Char('/') + fallback;
}

QString installedFolder(AppStore store)
{
    switch (store) {
    case AppStore::Settings:
        return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
    case AppStore::Cache:
        return xdgFolder("XDG_CACHE_HOME", QStringLiteral(".cache"));
    case AppStore::Data:
        break;
    }
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

} // namespace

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

AppLayout programLayout()
{
    return programFolder().layout;
}

void setProgramFolderForTesting(const QString &folder, bool writable)
{
    std::lock_guard<std::mutex> lock(testingMutex);
    testingSet = !folder.isEmpty();
    testingFolder.path = folder;
    testingFolder.layout = layoutOf(folder, writable);
}

QString appFolderPath(const QString &sub, AppStore store)
{
    QString rest = sub;
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString base = qEnvironmentVariable("VARNOCK_HOME");
    if (base.isEmpty()) {
        const ProgramFolder program = programFolder();
        if (program.layout == AppLayout::Portable) {
            base = program.path;
        } else {
            // The XDG folder is the data folder already: data/x becomes x.
            base = installedFolder(store) + QStringLiteral("/varnock");
            if (rest == QLatin1String("data"))
                rest.clear();
            else if (rest.startsWith(QLatin1String("data/")))
                rest = rest.mid(5);
        }
    }
    QString path = QDir::toNativeSeparators(QDir::cleanPath(base));
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    if (!rest.isEmpty()) {
        path += QDir::toNativeSeparators(rest);
        if (!path.endsWith(QDir::separator()))
            path += QDir::separator();
    }
    return path;
}

QString GetAppPath(const QString &sub, AppStore store)
{
    QString path = appFolderPath(sub, store);
    if (!QDir().mkpath(path))
        return QString();
    return path;
}

QString shippedFilePath(const QString &name)
{
    const QString folder = programFolder().path;
    QString beside = QDir(folder).filePath(name);
    if (QFileInfo::exists(beside))
        return beside;
    const QString installed = QDir(shareFolderOf(folder)).filePath(name);
    return QFileInfo::exists(installed) ? installed : beside;
}
