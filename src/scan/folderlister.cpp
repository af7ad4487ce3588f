/*
 * Lists one folder's entries in a case-blind name order, and reads, makes and removes folders and
 * empty marker files. There is one version built on POSIX calls for Unix and one built on Qt for
 * other platforms. listFolder gives each entry its stored bytes and its text, and whether it is a
 * folder. For "*.pkg" files it also gives the size and the nanosecond modification time that
 * isUnchanged later checks against, and the listing carries a device/inode pair that names the
 * folder. On Unix, OpenFolder keeps a descriptor so that writeEmptyFile and removeFile find names
 * from the folder; when the open failed, they use the joined path.
 */
#include "folderlister.h"

#include "foundation/systemreason.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <utility>

#ifdef Q_OS_UNIX
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Names compared without regard to case. Two plain ASCII names are compared
// byte by byte with A-Z as a-z, which orders them as the full comparison of
// the texts does, without its cost; any other pair takes the full one.
int compareNames(const FolderEntry &a, const FolderEntry &b)
{
    // When either name has a byte of 0x80 or above, Qt's full case-blind comparison of the texts
    // decides.
    if (!a.ascii || !b.ascii)
        return a.name.compare(b.name, Qt::CaseInsensitive);
    const qsizetype n = qMin(a.nativeName.size(), b.nativeName.size());
    const auto *x = reinterpret_cast<const uchar *>(a.nativeName.constData());
    const auto *y = reinterpret_cast<const uchar *>(b.nativeName.constData());
    // fold maps only A-Z to a-z; for "Abc" and "abd", byte 0 folds equal, byte 1 matches, and 'c'
    // < 'd' gives -1.
    const auto fold = [](uchar c) { return c >= 'A' && c <= 'Z' ? uchar(c + 32) : c; };
    for (qsizetype i = 0; i < n; ++i) {
        if (x[i] == y[i])
            continue; // names of one folder share long starts
        const uchar p = fold(x[i]), q = fold(y[i]);
        if (p != q)
            return p < q ? -1 : 1;
    }
    // One folded name is a prefix of the other, so the shorter one sorts first: "ab" comes before
    // "abc".
    if (a.nativeName.size() == b.nativeName.size())
        return 0;
    return a.nativeName.size() < b.nativeName.size() ? -1 : 1;
}

bool isAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; });
}

void sortEntries(QVector<FolderEntry> &entries)
{
    std::sort(entries.begin(), entries.end(), [](const FolderEntry &a, const FolderEntry &b) {
        const int c = compareNames(a, b);
        // Names equal but for case are ordered by raw bytes, so "ABC" (0x41) sorts before "abc"
        // and every listing gets the same total order.
        return c != 0 ? c < 0 : a.nativeName < b.nativeName;
    });
}

// "*.pkg" in any letter case.
bool isPackageName(const QByteArray &name)
{
    // Only the last four bytes are looked at, so a name that is just ".pkg" counts.
    return name.size() >= 4 && qstrnicmp(name.constData() + name.size() - 4, ".pkg", 4) == 0;
}

} // namespace

bool removeEmptyFolder(const QByteArray &nativePath)
{
    return QDir().rmdir(QFile::decodeName(nativePath));
}

QByteArray nativeJoin(const QByteArray &folder, const QByteArray &name)
{
#ifdef Q_OS_UNIX
    const char sep = '/';
#else
    const char sep = '\\';
#endif
    // On Unix both tests look for '/'; elsewhere a trailing '\\' or '/' is not doubled: "a/" with
    // "b" gives "a/b", and "a" with "b" gives "a\\b".
    if (folder.endsWith(sep) || folder.endsWith('/'))
        return folder + name;
    return folder + sep + name;
}

#ifdef Q_OS_UNIX

FolderListing listFolder(const QByteArray &nativePath, ListDetail detail)
{
    FolderListing result;
    // An empty path lists the current folder.
    const QByteArray path = nativePath.isEmpty() ? QByteArray(".") : nativePath;
    DIR *dir = ::opendir(path.constData());
    if (!dir) {
        result.error = systemReadReason(errno);
        return result;
    }
    struct stat self;
    // When fstat fails, device and inode stay 0.
    if (::fstat(::dirfd(dir), &self) == 0) {
        result.device = quint64(self.st_dev);
        result.inode = quint64(self.st_ino);
    }
    // readdir returns null both at the end and on error; only errno, cleared before each call,
    // tells the two apart.
    errno = 0;
    while (const dirent *e = ::readdir(dir)) {
        const char *n = e->d_name;
        // Skips exactly "." and "..", not other names that start with a dot.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        FolderEntry entry;
        entry.nativeName = QByteArray(n);
        entry.name = QString::fromUtf8(entry.nativeName);
        entry.ascii = isAscii(entry.nativeName);
        bool isDir = e->d_type == DT_DIR;
        // Only package files, and only with SizeAndTime, are stat'd for size and time. fstatat
        // with flag 0 follows a link, so a link to a package gives its target's size, and a link
        // to a folder is marked a folder.
        if (!isDir && detail == ListDetail::SizeAndTime && isPackageName(entry.nativeName)) {
            struct stat st;
            // When this stat fails, the entry keeps size -1 and time 0 and counts as a file.
            if (::fstatat(::dirfd(dir), n, &st, 0) == 0) {
                isDir = S_ISDIR(st.st_mode);
                entry.size = qint64(st.st_size);
                // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005.
                entry.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
            }
        } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            // A link or an unknown type costs one stat to tell a folder from a file; other entries
            // trust d_type.
            struct stat st;
            isDir = ::fstatat(::dirfd(dir), n, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        entry.isDir = isDir;
        result.entries.append(std::move(entry));
        errno = 0;
    }
    const int readError = errno;
    ::closedir(dir);
    // A read error drops the listing: ok stays false, even though some entries were gathered.
    if (readError != 0) {
        result.error = systemReadReason(readError);
        return result;
    }
    sortEntries(result.entries);
    result.ok = true;
    return result;
}

bool folderExists(const QByteArray &nativePath)
{
    struct stat st;
    return !nativePath.isEmpty() && ::stat(nativePath.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

qint64 folderModified(const QByteArray &nativePath)
{
    struct stat st;
    if (nativePath.isEmpty() || ::stat(nativePath.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool makeFolder(const QByteArray &nativePath)
{
    if (folderExists(nativePath))
        return true;
    // Searching from size - 2 skips a trailing slash: for "/x/y/" the cut is at 2, so "/x" is made
    // first. A cut at 0 (the root) is not recursed into.
    const int slash = nativePath.lastIndexOf('/', nativePath.size() - 2);
    if (slash > 0 && !makeFolder(nativePath.left(slash)))
        return false;
    // EEXIST with a folder now there means it was made meanwhile, which counts as success.
    return ::mkdir(nativePath.constData(), 0755) == 0
        || (errno == EEXIST && folderExists(nativePath));
}

bool writeEmptyFile(const QByteArray &nativePath, QString *error, bool *created)
{
    // One call makes a new empty file; open and truncate only replace one
    // that is there (or where mknod is refused).
    if (::mknod(nativePath.constData(), S_IFREG | 0644, 0) == 0) {
        if (created)
            *created = true;
        return true;
    }
    // created is false whenever mknod failed, even if open then makes the file.
    if (created)
        *created = false;
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error)
            *error = systemReason(errno);
        return false;
    }
    ::close(fd);
    return true;
}

bool ensureFolder(const QByteArray &nativePath, bool *made)
{
    // The usual case first: one call makes a folder whose parent is there.
    if (::mkdir(nativePath.constData(), 0755) == 0) {
        *made = true;
        return true;
    }
    // On EEXIST the result is whether that entry is a folder, and made is left as the caller set
    // it. Any other mkdir failure, such as a missing parent, falls to makeFolder, which makes the
    // parents first.
    if (errno == EEXIST)
        return folderExists(nativePath);
    *made = makeFolder(nativePath);
    return *made;
}

// When the open fails, m_fd stays -1 and every method uses the joined path instead.
OpenFolder::OpenFolder(QByteArray nativePath)
    : m_path(std::move(nativePath))
    , m_fd(::open(m_path.isEmpty() ? "." : m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
}

OpenFolder::~OpenFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool OpenFolder::writeEmptyFile(const QByteArray &name, QString *error, bool *created) const
{
    // Without a descriptor, the path-based writeEmptyFile does the work, with the same rules for
    // created and error.
    if (m_fd < 0)
        return ::writeEmptyFile(nativeJoin(m_path, name), error, created);
    // As writeEmptyFile: one call makes a new one, open and truncate replace
    // one that is there.
    if (::mknodat(m_fd, name.constData(), S_IFREG | 0644, 0) == 0) {
        if (created)
            *created = true;
        return true;
    }
    if (created)
        *created = false;
    const int fd = ::openat(m_fd, name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error)
            *error = systemReason(errno);
        return false;
    }
    ::close(fd);
    return true;
}

bool OpenFolder::removeFile(const QByteArray &name) const
{
    if (m_fd < 0)
        return ::unlink(nativeJoin(m_path, name).constData()) == 0;
    return ::unlinkat(m_fd, name.constData(), 0) == 0;
}

#else

FolderListing listFolder(const QByteArray &nativePath, ListDetail detail)
{
    FolderListing result;
    const QString path = QFile::decodeName(nativePath);
    const QFileInfo info(path);
    // A missing folder and an unreadable folder are both reported with the EACCES reason.
    if (!info.isDir() || !info.isReadable()) {
        result.error = systemReason(EACCES);
        return result;
    }
    // No inode here: the folder's canonical path (links resolved) tells it
    // apart from every other folder, so a link cycle is still noticed.
    result.device = 1;
    // Case folding makes paths that differ only in case give the same value; device is always 1
    // here.
    result.inode = quint64(qHash(info.canonicalFilePath().toCaseFolded()));
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        FolderEntry entry;
        entry.name = it.fileName();
        entry.nativeName = QFile::encodeName(entry.name);
        entry.ascii = isAscii(entry.nativeName);
        entry.isDir = it.fileInfo().isDir();
        if (!entry.isDir && detail == ListDetail::SizeAndTime && isPackageName(entry.nativeName)) {
            entry.size = it.fileInfo().size();
            // Milliseconds are scaled to nanoseconds to match the Unix unit: 1500 ms give
            // 1500000000.
            entry.modified = it.fileInfo().lastModified().toMSecsSinceEpoch() * 1000000;
        }
        result.entries.append(std::move(entry));
    }
    sortEntries(result.entries);
    result.ok = true;
    return result;
}

bool folderExists(const QByteArray &nativePath)
{
    return !nativePath.isEmpty() && QFileInfo(QFile::decodeName(nativePath)).isDir();
}

qint64 folderModified(const QByteArray &nativePath)
{
    const QFileInfo info(QFile::decodeName(nativePath));
    if (nativePath.isEmpty() || !info.isDir())
        return -1;
    return info.lastModified().toMSecsSinceEpoch() * 1000000;
}

bool makeFolder(const QByteArray &nativePath)
{
    return QDir().mkpath(QFile::decodeName(nativePath));
}

bool writeEmptyFile(const QByteArray &nativePath, QString *error, bool *created)
{
    QFile f(QFile::decodeName(nativePath));
    // created is decided before opening, from whether the file exists at that moment.
    if (created)
        *created = !f.exists();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

bool ensureFolder(const QByteArray &nativePath, bool *made)
{
    // Here made is set only when makeFolder runs.
    if (folderExists(nativePath))
        return true;
    *made = makeFolder(nativePath);
    return *made;
}

OpenFolder::OpenFolder(QByteArray nativePath)
    : m_path(std::move(nativePath))
{
}

OpenFolder::~OpenFolder() = default;

bool OpenFolder::writeEmptyFile(const QByteArray &name, QString *error, bool *created) const
{
    return ::writeEmptyFile(nativeJoin(m_path, name), error, created);
}

bool OpenFolder::removeFile(const QByteArray &name) const
{
    return QFile::remove(QFile::decodeName(nativeJoin(m_path, name)));
}

#endif

bool isUnchanged(const OpenFolder &folder, const FolderEntry &entry)
{
#ifdef Q_OS_UNIX
    struct stat st;
    // Without a descriptor, AT_FDCWD with the joined path resolves the name as a whole path.
    const int at = folder.fd() >= 0 ? folder.fd() : AT_FDCWD;
    const QByteArray name
        = folder.fd() >= 0 ? entry.nativeName : nativeJoin(folder.path(), entry.nativeName);
    if (::fstatat(at, name.constData(), &st, 0) != 0)
        return false;
    // Both size and time must equal the listing's values; a failed stat, as for a removed file,
    // gives false.
    return qint64(st.st_size) == entry.size
        && qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec == entry.modified;
#else
    const QFileInfo info(QFile::decodeName(nativeJoin(folder.path(), entry.nativeName)));
    // The same check through QFileInfo, at the millisecond precision that listFolder used.
    return info.exists() && info.size() == entry.size
        && info.lastModified().toMSecsSinceEpoch() * 1000000 == entry.modified;
#endif
}
