/*
 * Decides where the program reads and writes its files. It takes the executable's folder and looks
 * for an installed-copy marker (beside the executable on Windows, in ../share/varnock elsewhere)
 * to tell an installed copy from a portable one, and keeps that answer for the life of the process
 * unless a test override, guarded by a mutex, replaces it. appFolderPath builds a folder from
 * $VARNOCK_HOME, the program folder or the user's folder for a store, and GetAppPath also creates
 * it. shippedFilePath looks beside the executable first, then in the share folder.
 */
#include "apppath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace {

// With no marker that opens, layout stays Portable and kind stays empty.
struct ProgramFolder
{
    QString path;
    AppLayout layout = AppLayout::Portable;
    QString kind; // the marker's line
    bool testingWritable = true; // set for tests only
};

// Where an installation keeps the program's shared files: <prefix>/share/varnock
// for <prefix>/bin.
QString shareFolderOf(const QString &programFolder)
{
    // Example: "/usr/bin" gives "/usr/share/varnock" once cleanPath collapses the "..".
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/varnock"));
}

ProgramFolder programFolderAt(const QString &path)
{
    ProgramFolder f;
    f.path = path;
    QFile marker(installedCopyMarkerPath(path));
    // Any marker that opens makes the copy installed, even an empty one; only its first line, at
    // most 256 bytes, is kept as the kind, trimmed.
    if (marker.open(QIODevice::ReadOnly)) {
        f.layout = AppLayout::Installed;
        f.kind = QString::fromUtf8(marker.readLine(256)).trimmed();
    }
    return f;
}

// Guards testingSet and testingFolder, which a test may change while other threads ask for the
// folder.
std::mutex testingMutex;
bool testingSet = false;
ProgramFolder testingFolder;

ProgramFolder programFolder()
{
    {
        std::lock_guard<std::mutex> lock(testingMutex);
        // The override is checked before the cached real folder, so it wins even after that folder
        // has been computed.
        if (testingSet)
            return testingFolder;
    }
    // The executable does not move while it runs.
    static const ProgramFolder real = programFolderAt(executableDir());
    // The function-local static is initialised once, on first use, and that initialisation is
    // thread-safe.
    return real;
}

// An XDG base folder: the variable when it holds an absolute path (relative
// ones are invalid and ignored), else its default below the home folder.
[[maybe_unused]] QString xdgFolder(const char *variable, const QString &fallback)
{
    // Example: XDG_CONFIG_HOME unset or set to "cfg" gives "<home>/.config".
    QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1Char('/') + fallback;
}

QString installedFolder(AppStore store)
{
#ifdef Q_OS_WIN
    // Settings roam with the user; the rest stays on this machine.
    const bool roaming = store == AppStore::Settings;
    // Settings uses APPDATA; Data and Cache both use LOCALAPPDATA, so they share one folder on
    // Windows.
    QString value = qEnvironmentVariable(roaming ? "APPDATA" : "LOCALAPPDATA");
    if (value.isEmpty() || !QDir::isAbsolutePath(value))
        value = QDir::homePath()
            + (roaming ? QStringLiteral("/AppData/Roaming") : QStringLiteral("/AppData/Local"));
    return value;
#else
    switch (store) {
    case AppStore::Settings:
        return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
    case AppStore::Cache:
        return xdgFolder("XDG_CACHE_HOME", QStringLiteral(".cache"));
    case AppStore::Data:
        break;
    }
    // Data breaks out of the switch to reach this line, which also catches any value the switch
    // does not list.
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
#endif
}

} // namespace

QString executableDir()
{
    // applicationDirPath needs a QCoreApplication instance.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before a QCoreApplication exists (or in tools without one) ask the system.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists())
        return self.canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    // Without /proc (not Linux) and without an application, the current directory is used.
    return QDir::currentPath();
}

AppLayout programLayout()
{
    return programFolder().layout;
}

QString installedCopyKind()
{
    return programFolder().kind;
}

bool programFolderWritable()
{
    {
        std::lock_guard<std::mutex> lock(testingMutex);
        if (testingSet)
            return testingFolder.testingWritable;
    }
    // Checks the program folder itself, not any file inside it.
    return QFileInfo(programFolder().path).isWritable();
}

QString installedCopyMarkerPath(const QString &folder)
{
#ifdef Q_OS_WIN
    return QDir(folder).filePath(QStringLiteral("installed-copy"));
#else
    return QDir(shareFolderOf(folder)).filePath(QStringLiteral("installed-copy"));
#endif
}

void setProgramFolderForTesting(const QString &folder, bool writable)
{
    // The marker is read before the lock is taken, so file access does not happen under the mutex.
    const ProgramFolder f = programFolderAt(folder);
    std::lock_guard<std::mutex> lock(testingMutex);
    testingSet = !folder.isEmpty();
    testingFolder = f;
    testingFolder.testingWritable = writable;
}

QString appFolderPath(const QString &sub, AppStore store)
{
    QString rest = sub;
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // With $VARNOCK_HOME set, `sub` keeps its "data" prefix: "data/game" gives
    // "$VARNOCK_HOME/data/game/".
    QString base = qEnvironmentVariable("VARNOCK_HOME");
    if (base.isEmpty()) {
        const ProgramFolder program = programFolder();
        if (program.layout == AppLayout::Portable) {
            base = program.path;
        } else {
            // The user's folder is the data folder already: data/x becomes x.
#ifdef Q_OS_WIN
            base = installedFolder(store) + QStringLiteral("/Varnock");
#else
            base = installedFolder(store) + QStringLiteral("/varnock");
#endif
            // "data" becomes empty and "data/x" becomes "x"; "database" is unchanged because the
            // prefix checked includes the slash.
            if (rest == QLatin1String("data"))
                rest.clear();
            else if (rest.startsWith(QLatin1String("data/")))
                rest = rest.mid(5);
        }
    }
    // Example: base "/home/u/.cache/varnock" with rest "game" gives "/home/u/.cache/varnock/game/"
    // on Linux.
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
    // mkpath also succeeds when the folder already exists.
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
    // When neither file exists the path beside the executable is returned, so callers get a path
    // that does not exist.
    return QFileInfo::exists(installed) ? installed : beside;
}
