/*
 * Implements moves that never overwrite and never copy: each rename either takes a free name or
 * reports why, as an Outcome with the system's error text. The free functions work from full
 * paths. Mover keeps up to four folder descriptors open on Linux and uses fstatat and renameat2
 * relative to them, falling back to the free functions when a folder cannot be opened or the call
 * is unsupported. stamp() reads size and modification time so callers can compare a file before
 * and after a move, and makeFolders and removeEmptyFolders build a target tree and clear what is
 * left empty.
 */
#include "tidy/filemove.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/syscall.h>
#endif
#endif

namespace FileMove {

namespace {

#ifndef Q_OS_WIN
QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// EEXIST and ENOTEMPTY (a rename onto a folder that is not empty) mean the target is taken, ENOENT
// that the source is gone, and EXDEV another volume; anything else is Failed. The system's text is
// kept in every case.
Result fromErrno(int error)
{
    Result r;
    switch (error) {
    case EEXIST:
    case ENOTEMPTY:
        r.outcome = Outcome::TargetExists;
        break;
    case ENOENT:
        r.outcome = Outcome::SourceMissing;
        break;
    case EXDEV:
        r.outcome = Outcome::OtherVolume;
        break;
    default:
        r.outcome = Outcome::Failed;
    }
    r.error = errnoText(error);
    return r;
}

#ifdef Q_OS_LINUX
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
// renameat2 through its system call: older C libraries have no wrapper.
int renameExclusive(const char *from, const char *to)
{
#ifdef SYS_renameat2
    // With RENAME_NOREPLACE the kernel fails with EEXIST when `to` exists, in the same step as the
    // rename. Without the system call number, ENOSYS sends the caller to the fallback.
    return int(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
#else
    errno = ENOSYS;
    return -1;
#endif
}
#endif
#endif

} // namespace

Stamp stamp(const QString &path)
{
    Stamp s;
#ifdef Q_OS_WIN
    WIN32_FILE_ATTRIBUTE_DATA data;
    const std::wstring wide = QDir::toNativeSeparators(path).toStdWString();
    // A path that cannot be read returns the default Stamp: exists false, size -1.
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
        return s;
    s.exists = true;
    s.isDir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Size and write time each come as two 32-bit halves. The time counts 100 ns ticks, so
    // multiplying by 100 gives nanoseconds, comparable only with stamps from this branch.
    s.size = qint64((quint64(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    const quint64 ticks
        = (quint64(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    s.modifiedNs = qint64(ticks) * 100; // since 1601: compared, never shown
#else
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.isDir = S_ISDIR(st.st_mode);
    s.size = qint64(st.st_size);
#if defined(Q_OS_LINUX)
    // Seconds and the nanosecond part combine: 2 s and 5 ns give 2000000005.
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#elif defined(Q_OS_DARWIN)
    s.modifiedNs = qint64(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
#else
    // Only whole seconds are available here, so the nanosecond digits are always zero.
    s.modifiedNs = qint64(st.st_mtime) * 1000000000;
#endif
#endif
    return s;
}

Result renameNoReplace(const QString &from, const QString &to)
{
    Result r;
#ifdef Q_OS_WIN
    const std::wstring wideFrom = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring wideTo = QDir::toNativeSeparators(to).toStdWString();
    // Without MOVEFILE_REPLACE_EXISTING and MOVEFILE_COPY_ALLOWED: fails when
    // the name is taken and never copies to another volume.
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), 0)) {
        r.outcome = Outcome::Moved;
        return r;
    }
    // The error code is read straight after the failed call, before anything else can overwrite
    // it.
    const DWORD error = GetLastError();
    r.error = QStringLiteral("Windows error %1").arg(error);
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        r.outcome = Outcome::TargetExists;
    else if (error == ERROR_FILE_NOT_FOUND)
        r.outcome = Outcome::SourceMissing;
    else if (error == ERROR_NOT_SAME_DEVICE)
        r.outcome = Outcome::OtherVolume;
    else
        r.outcome = Outcome::Failed;
    return r;
#else
    const QByteArray nativeFrom = QFile::encodeName(from);
    const QByteArray nativeTo = QFile::encodeName(to);
#ifdef Q_OS_LINUX
    if (renameExclusive(nativeFrom.constData(), nativeTo.constData()) == 0) {
        r.outcome = Outcome::Moved;
        return r;
    }
    // EINVAL, ENOSYS and ENOTSUP mean the exclusive rename is unsupported here, not that the move
    // failed. Any other error is final; EEXIST, for example, becomes TargetExists.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return fromErrno(errno);
#endif
    // No exclusive rename here (some network and FUSE file systems): a hard
    // link fails when the name is taken, then the old name goes. Folders
    // cannot be linked; they are renamed when the name is free.
    struct stat st;
    // lstat does not follow a symbolic link, so a link is handled as a file and moved as itself.
    if (::lstat(nativeFrom.constData(), &st) != 0)
        return fromErrno(errno);
    if (S_ISDIR(st.st_mode)) {
        // rename() may replace an existing empty folder, so any entry at the new name is reported
        // as taken first.
        if (::lstat(nativeTo.constData(), &st) == 0)
            return fromErrno(EEXIST);
        if (::rename(nativeFrom.constData(), nativeTo.constData()) != 0)
            return fromErrno(errno);
    } else {
        // link() fails with EEXIST when the name is taken, so the file gains its new name only if
        // that name was free; the old name goes only afterwards.
        if (::link(nativeFrom.constData(), nativeTo.constData()) != 0) {
            const int error = errno;
            // Only errors meaning hard links are unsupported lead to the plain rename; the rest,
            // such as EEXIST or EXDEV, are returned.
            if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP && error != ENOSYS)
                return fromErrno(error);
            // No hard links either (FAT, some FUSE mounts): the name is checked
            // free just before a plain rename, the best such a file system allows.
            if (::lstat(nativeTo.constData(), &st) == 0)
                return fromErrno(EEXIST);
            if (::rename(nativeFrom.constData(), nativeTo.constData()) != 0)
                return fromErrno(errno);
            r.outcome = Outcome::Moved;
            return r;
        }
        // If the old name cannot be removed, the new link is undone and the unlink error is
        // reported, leaving the file under its original name.
        if (::unlink(nativeFrom.constData()) != 0) {
            const int error = errno;
            ::unlink(nativeTo.constData()); // both names are the same file: nothing is lost
            return fromErrno(error);
        }
    }
    r.outcome = Outcome::Moved;
    return r;
#endif
}

// -1 marks an empty slot in the folder cache.
Mover::Mover()
{
    for (int &fd : m_fds)
        fd = -1;
}

Mover::~Mover()
{
#ifdef Q_OS_LINUX
    // Only the Linux code opens descriptors, so only Linux closes them.
    for (const int fd : m_fds) {
        if (fd >= 0)
            ::close(fd);
    }
#endif
}

// Keeps one conversion: a repeated path reuses the encoded bytes, and a different path replaces
// them.
const QByteArray &Mover::native(const QString &path)
{
    // A file's stamp is taken just before it moves: its name is made once.
    if (path != m_lastPath) {
        m_lastPath = path;
        m_lastNative = QFile::encodeName(path);
    }
    return m_lastNative;
}

int Mover::folderOf(const QByteArray &path, const char **name, int keep)
{
#ifdef Q_OS_LINUX
    // The last slash splits folder and name: "/a/b/c.pkg" gives the folder "/a/b" and the name
    // "c.pkg". A path with no slash, or only a leading one such as "/c.pkg" (cut 0), gets -1, and
    // the caller falls back.
    const qsizetype cut = path.lastIndexOf('/');
    if (cut <= 0)
        return -1;
    const QByteArrayView folder(path.constData(), cut);
    *name = path.constData() + cut + 1;
    // A linear look-up over the cached folders; a hit reuses the descriptor without a system call.
    for (int i = 0; i < kOpen; ++i) {
        if (m_fds[i] >= 0 && m_folders[i] == folder)
            return m_fds[i];
    }
    const QByteArray folderPath = folder.toByteArray();
    const int fd = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Round-robin replacement skips the slot holding `keep`. With all slots full, m_next at 2 and
    // slot 2 holding the source folder, the new folder goes to slot 3 and m_next becomes 0.
    if (m_fds[m_next] >= 0 && m_fds[m_next] == keep)
        m_next = (m_next + 1) % kOpen;
    if (m_fds[m_next] >= 0)
        ::close(m_fds[m_next]);
    m_fds[m_next] = fd;
    m_folders[m_next] = folderPath;
    m_next = (m_next + 1) % kOpen;
    return fd;
#else
    Q_UNUSED(path)
    Q_UNUSED(name)
    Q_UNUSED(keep)
    return -1;
#endif
}

Stamp Mover::stamp(const QString &path)
{
#ifdef Q_OS_LINUX
    const char *name = nullptr;
    // A folder that cannot be opened falls back to the path-based stamp.
    const int dir = folderOf(native(path), &name);
    if (dir < 0)
        return FileMove::stamp(path);
    Stamp s;
    struct stat st;
    // Flags 0 follow a symbolic link at the name, as stat does in FileMove::stamp.
    if (::fstatat(dir, name, &st, 0) != 0)
        return s;
    s.exists = true;
    s.isDir = S_ISDIR(st.st_mode);
    s.size = qint64(st.st_size);
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
#else
    return FileMove::stamp(path);
#endif
}

Result Mover::renameNoReplace(const QString &from, const QString &to)
{
#if defined(Q_OS_LINUX) && defined(SYS_renameat2)
    const char *fromName = nullptr, *toName = nullptr;
    const QByteArray nativeFrom = native(from);
    // The source goes through native()'s one-entry cache; the target is encoded each time.
    const QByteArray nativeTo = QFile::encodeName(to);
    const int fromDir = folderOf(nativeFrom, &fromName);
    // Passing fromDir as `keep` stops the opening of the target folder from closing the source
    // folder's descriptor, which fromName still needs.
    const int toDir = fromDir < 0 ? -1 : folderOf(nativeTo, &toName, fromDir);
    if (fromDir >= 0 && toDir >= 0) {
        if (syscall(SYS_renameat2, fromDir, fromName, toDir, toName, RENAME_NOREPLACE) == 0) {
            Result r;
            r.outcome = Outcome::Moved;
            return r;
        }
        // The same split as the path-based version: errors from an unsupported call fall back, and
        // anything else is the answer.
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return fromErrno(errno);
    }
#endif
    // Every fallback, including one caused by a folder that could not be opened, retries by full
    // path.
    return FileMove::renameNoReplace(from, to);
}

bool makeFolders(const QString &folder, QString *created, QString *error)
{
    created->clear();
    QString top;
    QString at = QDir::cleanPath(folder);
    // Walks up until a path exists, leaving `top` as the highest missing folder; for /a/b/c with
    // only /a present, c and b are missing and top is /a/b.
    while (!at.isEmpty() && !QFileInfo::exists(at)) {
        top = at;
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    // Nothing is missing: success with `created` empty.
    if (top.isEmpty())
        return true;
    // mkpath makes every missing level; on failure `created` stays empty.
    if (!QDir().mkpath(folder)) {
        if (error)
            *error
                = QStringLiteral("cannot make the folder %1").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    *created = QDir::toNativeSeparators(top);
    return true;
}

void removeEmptyFolders(const QString &folder)
{
    QStringList folders;
    // QDir::Hidden includes hidden folders, so empty hidden folders are removed too.
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        folders << it.next();
    // The deepest first; rmdir never takes a folder that still holds something.
    std::sort(folders.begin(), folders.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &f : std::as_const(folders))
        QDir().rmdir(f);
    // `folder` itself goes last, and only if it is empty by then.
    QDir().rmdir(folder);
}

} // namespace FileMove
