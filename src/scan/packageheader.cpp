/*
 * Reads the fixed header of a PS4 package and its param.sfo into a PackageHeader, refusing as
 * Unreadable any field that is malformed or points outside what was read. One template,
 * readHeader, does the parsing over a read callback; on Unix it is fed by pread on an open
 * descriptor, elsewhere by a QFile or by a caller's PackageReadAt. Per-thread buffers hold the
 * bytes, so reading allocates nothing. readListedPackageHeader also checks that the file still has
 * the size and modification time it was listed with, and clears whole when it has not.
 */
#include "scan/packageheader.h"

#include "scan/folderlister.h"
#include "scan/paramsfo.h"

#include "foundation/perthread.h"
#include "foundation/versionnumber.h"

#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <memory>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr quint32 kMagicPs4 = 0x7F434E54; // "\x7FCNT"
// The header must reach this far before any field is read: the 8-byte size at 0x430 ends here.
constexpr qsizetype kHeaderFields = 0x438; // up to the end of the package size
constexpr qsizetype kContentIdAt = 0x40;
constexpr qsizetype kContentIdLength = 36;
constexpr qsizetype kEntrySize = 32;
constexpr quint32 kParamSfoId = 0x1000;
constexpr quint32 kContentTypeAddOnA = 0x1B;
constexpr quint32 kContentTypeAddOnB = 0x1C;

quint32 be32(const QByteArray &data, qsizetype at)
{
    // Callers make sure four bytes from at lie within data; no bound is checked here.
    return qFromBigEndian<quint32>(data.constData() + at);
}

quint64 be64(const QByteArray &data, qsizetype at)
{
    return qFromBigEndian<quint64>(data.constData() + at);
}

bool isUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "UP0002-CUSA00003_00-0000000000000000": two letters, four digits, "-", four
// letters and five digits, "_", two digits, "-", sixteen letters or digits.
// Anything else (other bytes, "../") is refused whole.
bool isContentId(const char *id)
{
    for (int i = 0; i < kContentIdLength; ++i) {
        const char c = id[i];
        bool ok = false;
        // Positions 0-1 letters, 2-5 digits, 6 "-", 7-10 letters, 11-15 digits, 16 "_", 17-18
        // digits, 19 "-", 20-35 letters or digits.
        if (i < 2 || (i >= 7 && i < 11))
            ok = isUpper(c);
        else if (i < 6 || (i >= 11 && i < 16) || i == 17 || i == 18)
            ok = isDigit(c);
        else if (i == 6 || i == 19)
            ok = c == '-';
        else if (i == 16)
            ok = c == '_';
        else
            ok = isUpper(c) || isDigit(c);
        if (!ok)
            return false;
    }
    return true;
}

PackageKind kindOf(const QString &category, quint32 contentType)
{
    // The category decides first; the content type counts only when the category is empty, and
    // then only its two add-on values.
    if (category.startsWith(QLatin1String("gd")))
        return PackageKind::Game;
    if (category.startsWith(QLatin1String("gp")))
        return PackageKind::Patch;
    if (category.startsWith(QLatin1String("ac"))
        || (category.isEmpty()
            && (contentType == kContentTypeAddOnA || contentType == kContentTypeAddOnB)))
        return PackageKind::Dlc;
    return PackageKind::Other;
}

PackageHeader unreadable(const QString &problem)
{
    PackageHeader h;
    h.outcome = PackageHeader::Unreadable;
    h.problem = problem;
    return h;
}

// A file that could not be opened: gone since it was listed, or refused.
PackageHeader notOpened(int error)
{
    PackageHeader h;
    // whole false tells the caller the file was not read as listed; gone only for ENOENT, so a
    // refused file is not taken for a deleted one.
    h.whole = false;
    h.gone = error == ENOENT;
    return h;
}

} // namespace

QString packageKindName(PackageKind kind)
{
    switch (kind) {
    case PackageKind::Game:
        return QStringLiteral("game");
    case PackageKind::Patch:
        return QStringLiteral("patch");
    case PackageKind::Dlc:
        return QStringLiteral("dlc");
    case PackageKind::Part:
        return QStringLiteral("part");
    case PackageKind::Other:
        break;
    }
    return QStringLiteral("other");
}

namespace {

// Room for both reads: the header, then the param.sfo where it lies further.
// Each thread keeps one, so reading a file allocates nothing.
struct ReadRoom
{
    char head[kPackageFirstRead];
    char sfo[kPackageMaxParamSfo];
};

// `read(offset, length, into)` puts at most `length` bytes of the file at
// `offset` into `into` and says how many it put there.
template<typename ReadInto>
PackageHeader readHeader(qint64 fileSize, ReadRoom &room, ReadInto &&read)
{
    // Fewer than four bytes cannot hold the magic: the default header, as for any file that is not
    // a package.
    if (fileSize < 4)
        return {};
    // head is a view into this thread's buffer, valid until the thread's next read.
    const QByteArray head
        = QByteArray::fromRawData(room.head, read(0, qMin(fileSize, kPackageFirstRead), room.head));
    if (head.size() < 4) {
        PackageHeader cut; // shorter than it was listed: changed or failing
        cut.whole = false;
        return cut;
    }
    if (be32(head, 0) != kMagicPs4)
        return {};
    // A file with the magic but too short for the fields is Unreadable rather than not a package.
    if (head.size() < kHeaderFields)
        return unreadable(QStringLiteral("header cut short at %1 bytes").arg(head.size()));

    const char *id = head.constData() + kContentIdAt;
    if (!isContentId(id))
        return unreadable(QStringLiteral("content ID is not well-formed"));

    // The entry table must lie in what was read, and so within the file.
    const quint64 count = be32(head, 0x10);
    const quint64 tableAt = be32(head, 0x18);
    // Checked without multiplying count by the entry size, so a huge count cannot overflow: 10
    // entries at 0x2000 in 0x4000 bytes pass, as 10 <= 0x2000 / 32.
    if (tableAt > quint64(head.size()) || count > (quint64(head.size()) - tableAt) / kEntrySize)
        return unreadable(QStringLiteral("entry table (%1 entries at %2) beyond the first %3 bytes")
                              .arg(count)
                              .arg(tableAt)
                              .arg(head.size()));
    qint64 sfoAt = -1, sfoSize = 0;
    // The first entry with the param.sfo ID wins; its offset and size are the words 16 and 20
    // bytes into the entry.
    for (quint64 i = 0; i < count; ++i) {
        const qsizetype entry = qsizetype(tableAt + i * kEntrySize);
        if (be32(head, entry) == kParamSfoId) {
            sfoAt = be32(head, entry + 16);
            sfoSize = be32(head, entry + 20);
            break;
        }
    }
    if (sfoAt < 0)
        return unreadable(QStringLiteral("no param.sfo entry among %1 entries").arg(count));
    // The size is capped by the buffer, and both values come from 32-bit fields, so their sum
    // cannot overflow a qint64.
    if (sfoSize > kPackageMaxParamSfo || sfoAt + sfoSize > fileSize)
        return unreadable(QStringLiteral("param.sfo (%1 bytes at %2) beyond the file's %3 bytes")
                              .arg(sfoSize)
                              .arg(sfoAt)
                              .arg(fileSize));
    // When the param.sfo lies wholly in the first read it is viewed there; otherwise a second read
    // fills room.sfo.
    const QByteArray sfoBytes = sfoAt + sfoSize <= head.size()
        ? QByteArray::fromRawData(head.constData() + sfoAt, qsizetype(sfoSize))
        : QByteArray::fromRawData(room.sfo, read(sfoAt, sfoSize, room.sfo));
    // A short second read, from a shrinking or failing file, makes the header Unreadable.
    if (sfoBytes.size() != sfoSize)
        return unreadable(QStringLiteral("param.sfo cannot be read"));
    ParamSfo sfo;
    QString error;
    if (!parseParamSfo(sfoBytes, &sfo, &error))
        return unreadable(error);

    PackageHeader h;
    h.outcome = PackageHeader::Read;
    h.contentId = QString::fromLatin1(id, kContentIdLength);
    h.titleId = h.contentId.mid(7, 9);
    h.title = sfo.title;
    // A version that is not a version number leaves version empty.
    if (isVersionNumber(sfo.appVersion))
        h.version = sfo.appVersion;
    h.kind = kindOf(sfo.category, be32(head, 0x74));
    h.declaredSize = be64(head, 0x430);
    h.systemVersion = sfo.systemVersion;
    return h;
}

ReadRoom &readRoom()
{
    // One buffer per thread, made on first use and kept, so concurrent reads never share it.
    std::unique_ptr<ReadRoom> &room = PerThread<std::unique_ptr<ReadRoom>>::get();
    if (!room)
        room = std::make_unique<ReadRoom>();
    return *room;
}

#ifdef Q_OS_UNIX
PackageHeader readHeaderOfOpenFile(int fd, qint64 fileSize)
{
    return readHeader(fileSize, readRoom(), [fd](qint64 offset, qint64 length, char *into) {
        qsizetype got = 0;
        // pread may return fewer bytes than asked, so it loops; EINTR retries, while an error or
        // end of file stops with what was got.
        while (got < length) {
            const ssize_t n = ::pread(fd, into + got, size_t(length - got), offset + got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        return got;
    });
}
#endif

} // namespace

PackageHeader readPackageHeader(qint64 fileSize, const PackageReadAt &readAt)
{
    return readHeader(fileSize, readRoom(), [&readAt](qint64 offset, qint64 length, char *into) {
        const QByteArray bytes = readAt(offset, length);
        // readAt may return more than asked; only length bytes are copied into the buffer.
        const qsizetype got = qMin<qsizetype>(bytes.size(), qsizetype(length));
        std::memcpy(into, bytes.constData(), size_t(got));
        return got;
    });
}

PackageHeader readPackageHeaderFile(const QByteArray &nativePath, qint64 fileSize)
{
    // A file too short to hold the magic is not opened at all.
    if (fileSize < 4)
        return {};
#ifdef Q_OS_UNIX
    // O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return notOpened(errno);
    PackageHeader h = readHeaderOfOpenFile(fd, fileSize);
    ::close(fd);
    return h;
#else
    QFile file(QFile::decodeName(nativePath));
    if (!file.open(QIODevice::ReadOnly))
        return notOpened(file.exists() ? EACCES : ENOENT);
    return readPackageHeader(fileSize, [&file](qint64 offset, qint64 length) {
        return file.seek(offset) ? file.read(length) : QByteArray();
    });
#endif
}

PackageHeader readPackageHeaderIn(const OpenFolder &folder, const QByteArray &name, qint64 fileSize)
{
#ifdef Q_OS_UNIX
    if (fileSize < 4)
        return {};
    // Without a folder descriptor the path is joined and opened by name.
    if (folder.fd() < 0)
        return readPackageHeaderFile(nativeJoin(folder.path(), name), fileSize);
    const int fd = ::openat(folder.fd(), name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return notOpened(errno);
    PackageHeader h = readHeaderOfOpenFile(fd, fileSize);
    ::close(fd);
    return h;
#else
    return readPackageHeaderFile(nativeJoin(folder.path(), name), fileSize);
#endif
}

PackageHeader readListedPackageHeader(const OpenFolder &folder, const FolderEntry &entry)
{
#ifdef Q_OS_UNIX
    if (entry.size >= 4 && folder.fd() >= 0) {
        // The open file is asked, not its name again: no second look-up.
        const int fd = ::openat(folder.fd(), entry.nativeName.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return notOpened(errno);
        PackageHeader h = readHeaderOfOpenFile(fd, entry.size);
        struct stat st;
        // The listed size and nanosecond modification time must still hold after the read;
        // otherwise whole is cleared, so the result is not taken for the listed file.
        if (h.whole
            && (::fstat(fd, &st) != 0 || qint64(st.st_size) != entry.size
                || qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec != entry.modified))
            h.whole = false;
        ::close(fd);
        return h;
    }
#endif
    PackageHeader h = readPackageHeaderIn(folder, entry.nativeName, entry.size);
    // Elsewhere the same check goes through isUnchanged after the file is closed.
    if (h.whole && !isUnchanged(folder, entry))
        h.whole = false;
    return h;
}
