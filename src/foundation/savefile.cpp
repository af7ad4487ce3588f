/*
 * Saves whole files so that a crash or a failed step never leaves a half-written target. saveFile
 * writes a uniquely named temporary file next to the target, syncs and closes it, then replaceFile
 * renames it over the target. Every step can be made to fail through SaveFileTesting::failAt,
 * matched on step and path suffix. A failure fills SaveFailure with the path, the errno value and
 * a "step: text" line. SaveFailures counts failures, logs each one, and sends one message per
 * folder and error to listeners on the application's thread. removeSaveLeftovers deletes old
 * temporary files that interrupted saves left behind.
 */
#include "foundation/savefile.h"

#include "foundation/apppath.h"
#include "foundation/eventlog.h"
#include "foundation/systemreason.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <io.h>
#include <windows.h>
#endif

namespace {

using Step = SaveFileTesting::Step;

// Injection state, written by failAt and read by injected before each step, always under
// g_injectMutex.
QMutex g_injectMutex;
Step g_injectStep = Step::None;
int g_injectError = 0;
QString g_injectSuffix;

// The error a test asked `step` of a save of `path` to fail with; 0 for none.
int injected(Step step, const QString &path)
{
    QMutexLocker lock(&g_injectMutex);
    // An empty suffix matches every path. Example: failAt(Step::Rename, ENOSPC, "setting.ini")
    // fails only renames onto paths ending in "setting.ini".
    if (g_injectStep != step || (!g_injectSuffix.isEmpty() && !path.endsWith(g_injectSuffix)))
        return 0;
    return g_injectError;
}

const char *stepName(Step step)
{
    switch (step) {
    case Step::Create:
        return "create";
    case Step::Write:
        return "write";
    case Step::Sync:
        return "sync";
    case Step::Close:
        return "close";
    case Step::Rename:
        return "rename";
    case Step::None:
        break;
    }
    // Step::None, or any value not listed, is named "save".
    return "save";
}

bool fail(SaveFailure *failure, const QString &path, Step step, int error)
{
    if (failure) {
        failure->path = path;
        failure->error = error;
        failure->systemText = QStringLiteral("%1: %2").arg(
            QString::fromLatin1(stepName(step)), QString::fromLocal8Bit(std::strerror(error)));
    }
    // Always false, so a caller can write "return fail(...)".
    return false;
}

// "<path>.XXXXXX" with six random letters and digits, as QSaveFile names them.
QString temporaryName(const QString &path)
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name = path + QLatin1Char('.');
    for (int i = 0; i < 6; ++i)
        name += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars) - 1)]);
    return name;
}

#ifdef Q_OS_UNIX

int retryingWrite(int fd, const char *data, qint64 size)
{
    // write may store only part of the buffer, so the rest is sent again. An interrupted call is
    // retried, and a zero-byte write is reported as ENOSPC rather than looping forever.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        data += n;
        size -= n;
    }
    return 0;
}

// The rename is kept across a crash only once the folder is synced; a file
// system that cannot sync folders still has the complete file.
void syncFolderOf(const QString &path)
{
    // A folder that cannot be opened is skipped without error.
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

#endif

} // namespace

QString SaveFailure::reason() const
{
    return systemReason(error);
}

bool saveFile(const QString &path, const QByteArray &data, SaveFailure *failure)
{
#ifdef Q_OS_UNIX
    const QByteArray target = QFile::encodeName(path);
    // An existing file keeps its permissions; a new one gets the usual ones.
    struct stat st;
    const bool existed = ::stat(target.constData(), &st) == 0;
    // Only the permission bits are kept; the file type bits are dropped. A new file is created
    // 0666, which the umask then narrows.
    const mode_t mode = existed ? (st.st_mode & 07777) : 0666;

    QByteArray temporary;
    int fd = -1;
    if (int e = injected(Step::Create, path))
        return fail(failure, path, Step::Create, e);
    // O_EXCL makes a name collision fail with EEXIST, and a fresh name is then tried, up to 32
    // times. Any other error stops at once.
    for (int attempt = 0; attempt < 32 && fd < 0; ++attempt) {
        temporary = QFile::encodeName(temporaryName(path));
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    existed ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(failure, path, Step::Create, errno);
    }
    if (fd < 0)
        return fail(failure, path, Step::Create, EEXIST);

    // Closes and deletes the temporary file, so a failed save leaves nothing but the untouched
    // target.
    const auto abandon = [&](Step step, int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        return fail(failure, path, step, error);
    };
    int error = injected(Step::Write, path);
    if (!error)
        error = retryingWrite(fd, data.constData(), data.size());
    if (error)
        return abandon(Step::Write, error);
    // Permissions are a nicety: the content is what must not be lost.
    if (existed)
        (void)::fchmod(fd, mode);
    error = injected(Step::Sync, path);
    // The content must be on disk before the rename, or a crash could leave the target name
    // pointing at an empty file.
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (error)
        return abandon(Step::Sync, error);
    error = injected(Step::Close, path);
    if (error)
        return abandon(Step::Close, error);
    // The descriptor is gone even when close fails, so abandon, which would close it again, is not
    // used here.
    if (::close(fd) != 0) {
        const int closeError = errno;
        ::unlink(temporary.constData());
        return fail(failure, path, Step::Close, closeError);
    }
    if (!replaceFile(QFile::decodeName(temporary), path, failure)) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
#else
    if (int e = injected(Step::Create, path))
        return fail(failure, path, Step::Create, e);
    QFile file;
    bool opened = false;
    // errno is cleared so that a failure without its own code falls back to EACCES, ENOSPC or EIO,
    // not to a stale value.
    errno = 0;
    for (int attempt = 0; attempt < 32 && !opened; ++attempt) {
        file.setFileName(temporaryName(path));
        opened = file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered);
        // A failed open with no file of that name is a real error; an existing file is a
        // collision, and another name is tried.
        if (!opened && !file.exists())
            return fail(failure, path, Step::Create, errno ? errno : EACCES);
    }
    if (!opened)
        return fail(failure, path, Step::Create, EEXIST);
    const auto abandon = [&](Step step, int error) {
        file.close();
        file.remove();
        return fail(failure, path, step, error);
    };
    int error = injected(Step::Write, path);
    errno = 0;
    if (!error && file.write(data) != data.size())
        error = errno ? errno : ENOSPC;
    if (error)
        return abandon(Step::Write, error);
    error = injected(Step::Sync, path);
    if (!error && !file.flush())
        error = errno ? errno : EIO;
    // flush only empties Qt's buffer; _commit asks the system to write the file to disk.
    if (!error && _commit(file.handle()) != 0)
        error = errno;
    if (error)
        return abandon(Step::Sync, error);
    error = injected(Step::Close, path);
    if (error)
        return abandon(Step::Close, error);
    file.close();
    if (file.error() != QFileDevice::NoError) {
        file.remove();
        return fail(failure, path, Step::Close, EIO);
    }
    if (!replaceFile(file.fileName(), path, failure)) {
        file.remove();
        return false;
    }
    return true;
#endif
}

// For a file the caller opened and wrote itself: it flushes, syncs and closes it. On a write or
// sync failure the file stays open and in place, and the caller decides what to do with it.
bool syncAndClose(QFile &file, SaveFailure *failure)
{
    const QString path = file.fileName();
    errno = 0;
    // The injected step is matched against the file's own name, not a target path.
    int error = injected(Step::Write, path);
    if (!error && !file.flush())
        error = errno ? errno : EIO;
    if (error)
        return fail(failure, path, Step::Write, error);
    error = injected(Step::Sync, path);
#ifdef Q_OS_UNIX
    if (!error && ::fsync(file.handle()) != 0)
        error = errno;
#else
    if (!error && _commit(file.handle()) != 0)
        error = errno;
#endif
    if (error)
        return fail(failure, path, Step::Sync, error);
    file.close();
    if (file.error() != QFileDevice::NoError)
        return fail(failure, path, Step::Close, errno ? errno : EIO);
    return true;
}

bool replaceFile(const QString &from, const QString &to, SaveFailure *failure)
{
    // The target path is used for the injection match and for the failure, as saveFile reports
    // errors against its target.
    if (int e = injected(Step::Rename, to))
        return fail(failure, to, Step::Rename, e);
#ifdef Q_OS_UNIX
    // rename replaces the target in one step within a file system, so readers see either the old
    // file or the new one.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return fail(failure, to, Step::Rename, errno);
    syncFolderOf(to);
    return true;
#else
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    if (!MoveFileExW(source.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        // Windows codes are mapped to errno values so that reason() and the per-folder grouping
        // work alike on both systems; unlisted codes become EIO.
        const int error = code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL ? ENOSPC
            : code == ERROR_ACCESS_DENIED                                           ? EACCES
            : code == ERROR_WRITE_PROTECT                                           ? EROFS
                                                                                    : EIO;
        return fail(failure, to, Step::Rename, error);
    }
    return true;
#endif
}

int removeSaveLeftovers(const QString &folder, const QStringList &names, qint64 minimumAgeSecs)
{
    // Matches a name followed by '.' and six letters or digits, as temporaryName makes them:
    // "setting.ini.a1B2c3" has the stem "setting.ini".
    static const QRegularExpression kLeftover(QStringLiteral("^(.+)\\.[A-Za-z0-9]{6}$"));
    // An empty folder is refused before QDir would take it as the current folder.
    if (folder.isEmpty())
        return 0;
    const QDir dir(folder);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-minimumAgeSecs);
    int removed = 0;
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &fi : files) {
        const QRegularExpressionMatch m = kLeftover.match(fi.fileName());
        if (!m.hasMatch())
            continue;
        const QString stem = m.captured(1);
        const bool ours = names.contains(stem, Qt::CaseInsensitive)
            || stem.endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
        // Files modified after the cut-off are kept, as a save may still be writing them.
        if (!ours || fi.lastModified().toUTC() > before)
            continue;
        if (QFile::remove(fi.absoluteFilePath())) {
            ++removed;
            AddLog(QStringLiteral("SaveFile"), QStringLiteral("Leftover"),
                   QDir::toNativeSeparators(fi.absoluteFilePath()));
        }
    }
    return removed;
}

int removeAllSaveLeftovers()
{
    const QStringList names {QStringLiteral("setting.ini"), QStringLiteral("setting.ini.bak"),
                             QStringLiteral("cashGame.dat"), QStringLiteral("packages.dat"),
                             QStringLiteral("Advertising.dat")};
    QStringList folders {appFolderPath(QStringLiteral("data"), AppStore::Settings),
                         appFolderPath(QStringLiteral("data"), AppStore::Data),
                         appFolderPath(QStringLiteral("data/game"), AppStore::Cache)};
    // Several stores can resolve to one folder; duplicates would only scan it twice.
    folders.removeDuplicates();
    int removed = 0;
    for (const QString &folder : std::as_const(folders))
        removed += removeSaveLeftovers(folder, names);
    return removed;
}

SaveFailures *SaveFailures::instance()
{
    // Made once and never deleted. It is moved to the application's thread, if one exists at the
    // first call, so that deliveries run and signals are sent there.
    static SaveFailures *failures = [] {
        auto *f = new SaveFailures;
        if (QCoreApplication *app = QCoreApplication::instance())
            f->moveToThread(app->thread());
        return f;
    }();
    return failures;
}

namespace {
// Counts every failure and skip reported since the last reset, including those that gave no
// message.
std::atomic<int> g_failureCount {0};
std::atomic<bool> g_skipTold {false};
} // namespace

QString SaveFailures::message(const SaveFailure &failure)
{
    return tr("Could not save %1: %2")
        .arg(QDir::toNativeSeparators(failure.path), failure.reason());
}

QString SaveFailures::folderNotWritableMessage(const QString &folder)
{
    return tr("The data folder %1 cannot be written: the check goes on, but its markers, "
              "covers and caches are not saved.")
        .arg(QDir::toNativeSeparators(folder));
}

void SaveFailures::report(const SaveFailure &failure)
{
    // Every failure is counted and logged; only the message below is limited.
    ++g_failureCount;
    AddLog(QStringLiteral("SaveFile"), QStringLiteral("Error"),
           QDir::toNativeSeparators(failure.path) + QStringLiteral(": ") + failure.systemText,
           true);
    // A full disk fails every cover of a run: one message per folder and reason.
    SaveFailures *self = instance();
    {
        QMutexLocker lock(&self->m_mutex);
        // Example: two covers in one folder failing with ENOSPC give one message, while an EACCES
        // in that folder gives a second.
        const QPair<QString, int> key(QFileInfo(failure.path).absolutePath(), failure.error);
        if (self->m_toldFailures.contains(key))
            return;
        self->m_toldFailures.insert(key);
    }
    const QString path = failure.path;
    const QString text = message(failure);
    QMetaObject::invokeMethod(
        self, [self, path, text] { self->deliver(path, text); }, Qt::AutoConnection);
}

void SaveFailures::reportSkipped(const QString &text)
{
    ++g_failureCount;
    // exchange lets only the first skip since reset be logged and shown; later skips are only
    // counted.
    if (g_skipTold.exchange(true))
        return;
    AddLog(QStringLiteral("SaveFile"), QStringLiteral("Skipped"), text, true);
    SaveFailures *self = instance();
    QMetaObject::invokeMethod(
        self, [self, text] { self->deliver(QString(), text); }, Qt::AutoConnection);
}

// Notices are not counted and not grouped: each call is logged and shown.
void SaveFailures::tell(const QString &message)
{
    AddLog(QStringLiteral("SaveFile"), QStringLiteral("Notice"), message, true);
    SaveFailures *self = instance();
    QMetaObject::invokeMethod(
        self,
        [self, message] {
            {
                QMutexLocker lock(&self->m_mutex);
                self->m_told.append(message);
            }
            Q_EMIT self->notice(message);
        },
        Qt::AutoConnection);
}

void SaveFailures::deliver(const QString &path, const QString &message)
{
    {
        QMutexLocker lock(&m_mutex);
        // Stored before the signal is sent, so a listener that calls told() already finds it.
        m_told.append(message);
    }
    Q_EMIT saveFailed(path, message);
}

QStringList SaveFailures::told() const
{
    QMutexLocker lock(&m_mutex);
    // Returns a copy, so the caller can read it while other threads keep appending.
    return m_told;
}

int SaveFailures::count() const
{
    return g_failureCount.load();
}

void SaveFailures::reset()
{
    // The counters are atomic and are cleared outside the lock; the lists are cleared under it.
    g_failureCount = 0;
    g_skipTold = false;
    QMutexLocker lock(&m_mutex);
    m_told.clear();
    m_toldFailures.clear();
}

namespace SaveFileTesting {

void failAt(Step step, int error, const QString &nameSuffix)
{
    QMutexLocker lock(&g_injectMutex);
    // Passing Step::None turns injection off, since every step checks against a real step.
    g_injectStep = step;
    g_injectError = error;
    g_injectSuffix = nameSuffix;
}

} // namespace SaveFileTesting
