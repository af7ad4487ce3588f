/*
 * Unpacks an update archive with libzip into a folder and refuses the archive at the first
 * doubtful entry. readEntries checks every entry's name, encryption, Unix file type and announced
 * size against the limits before a single byte is written. extractArchive then places each name
 * under the target folder again, creates the folders and hands each file to extractEntry.
 * extractEntry copies the data, holds it to its announced size and takes zip_fclose's result as
 * the checksum verdict. A Refusal carries the kind and text of the first failing step out to
 * ExtractUpdateArchive. Files written before that step stay on the disk.
 */
#include "update/updateunzip.h"

#include "update/updatebat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <memory>

#include <sys/stat.h>

namespace {

// Deleter for the archive handle. The archive is opened read-only, so discarding it writes nothing
// back.
struct ZipCloser
{
    void operator()(zip_t *z) const { zip_discard(z); }
};
// Closes an entry on the early returns of extractEntry. The normal path releases it first, so that
// it can read zip_fclose's own result.
struct ZipFileCloser
{
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

// What refused the archive, and the details for the log.
struct Refusal
{
    ArchiveRefusal kind = ArchiveRefusal::None;
    QString text;

    // Sets the kind and hands back the text to be assigned, so each refusal is one statement:
    // why->set(kind) = text.
    QString &set(ArchiveRefusal k)
    {
        kind = k;
        return text;
    }
};

// One checked entry. index is its libzip index; directory comes from a trailing "/" in the name;
// executable comes from the Unix mode bits; size is the announced uncompressed size that
// extraction must match exactly.
struct Entry
{
    zip_uint64_t index = 0;
    QString name;
    bool directory = false;
    bool executable = false;
    qint64 size = 0;
};

bool readEntries(zip_t *zip, const UnzipLimits &limits, std::vector<Entry> *entries, Refusal *why)
{
    // zip_get_num_entries gives -1 on error, which the same test refuses. With a limit of 1000, an
    // archive of 1001 entries is refused before any entry is examined.
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 0 || count > limits.maxEntries) {
        why->set(ArchiveRefusal::TooLarge)
            = QStringLiteral("the archive holds %1 entries, more than %2")
                  .arg(count)
                  .arg(limits.maxEntries);
        return false;
    }
    qint64 total = 0;
    for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // Name and size must both be known: the name becomes a path, and the size bounds the
        // extraction.
        if (zip_stat_index(zip, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)
            || !(st.valid & ZIP_STAT_SIZE)) {
            why->set(ArchiveRefusal::Damaged) = QStringLiteral("entry %1 cannot be read").arg(i);
            return false;
        }
        Entry e;
        e.index = i;
        e.name = QString::fromUtf8(st.name);
        e.directory = e.name.endsWith(QLatin1Char('/'));
        // A directory is checked without its trailing slash; otherwise its empty last part would
        // fail IsSafeEntryName.
        const QString path = e.directory ? e.name.chopped(1) : e.name;
        if (!IsSafeEntryName(path)) {
            why->set(ArchiveRefusal::UnsafeEntry)
                = QStringLiteral("the entry name \"%1\" would leave the update folder")
                      .arg(e.name.left(200));
            return false;
        }
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            why->set(ArchiveRefusal::Damaged)
                = QStringLiteral("the entry %1 is encrypted").arg(e.name);
            return false;
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // For entries made on Unix, the high 16 bits of the external attributes hold st_mode. For
        // example, 0x81ED0000 gives mode 0100755: type S_IFREG, and executable is true. Entries
        // from other systems stay not executable.
        if (zip_file_get_external_attributes(zip, i, 0, &system, &attributes) == 0
            && system == ZIP_OPSYS_UNIX) {
            const mode_t mode = mode_t(attributes >> 16);
            const mode_t type = mode & S_IFMT;
            // 0 is an archiver that wrote permissions only.
            if (type != 0 && type != S_IFREG && type != S_IFDIR) {
                why->set(ArchiveRefusal::UnsafeEntry)
                    = QStringLiteral("the entry %1 is a link or special file").arg(e.name);
                return false;
            }
            e.executable = mode & 0111;
        }
        e.size = qint64(st.size);
        // The test subtracts rather than adds, so the total cannot overflow. With a limit of 100
        // and a total of 90, an entry of 11 bytes fails because 11 > 10. A st.size too large for
        // qint64 turns negative and is refused too.
        if (e.size < 0 || e.size > limits.maxTotalBytes - total) {
            why->set(ArchiveRefusal::TooLarge)
                = QStringLiteral("the archive unpacks to more than %1 bytes")
                      .arg(limits.maxTotalBytes);
            return false;
        }
        total += e.size;
        entries->push_back(e);
    }
    return true;
}

bool extractEntry(zip_t *zip, const Entry &e, const QString &target, Refusal *why)
{
    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(zip, e.index, 0));
    if (!in) {
        why->set(ArchiveRefusal::Damaged) = QStringLiteral("cannot open the entry %1: %2")
                                                .arg(e.name, QString::fromUtf8(zip_strerror(zip)));
        return false;
    }
    QFile out(target);
    // NewOnly: an archive naming one file twice is not a release of ours.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        why->set(ArchiveRefusal::Unreadable)
            = QStringLiteral("cannot write %1: %2").arg(target, out.errorString());
        return false;
    }
    qint64 written = 0;
    char buffer[1 << 16];
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buffer, sizeof buffer);
        if (n < 0) {
            why->set(ArchiveRefusal::Damaged)
                = QStringLiteral("the entry %1 is damaged: %2")
                      .arg(e.name, QString::fromUtf8(zip_file_strerror(in.get())));
            return false;
        }
        if (n == 0)
            break;
        // The announced size was checked against the bounds; a longer entry lies.
        written += n;
        if (written > e.size) {
            why->set(ArchiveRefusal::Damaged)
                = QStringLiteral("the entry %1 is longer than announced").arg(e.name);
            return false;
        }
        if (out.write(buffer, n) != n) {
            why->set(ArchiveRefusal::Unreadable)
                = QStringLiteral("cannot write %1: %2").arg(target, out.errorString());
            return false;
        }
    }
    if (written != e.size) {
        why->set(ArchiveRefusal::Damaged)
            = QStringLiteral("the entry %1 is shorter than announced").arg(e.name);
        return false;
    }
    // The handle is released so the deleter does not close it a second time. A nonzero result is
    // taken as a checksum mismatch.
    if (zip_fclose(in.release()) != 0) {
        why->set(ArchiveRefusal::Damaged)
            = QStringLiteral("the entry %1 fails its checksum").arg(e.name);
        return false;
    }
    // The mode is always 0644, or 0755 for an executable entry; any other mode bits in the archive
    // are not carried over.
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (e.executable)
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    out.setPermissions(permissions);
    out.close();
    return true;
}

bool extractArchive(const QString &archive, const QString &folder, const UnzipLimits &limits,
                    QStringList *files, Refusal *why)
{
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> zip(
        zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        why->set(ArchiveRefusal::Damaged) = QStringLiteral("not a ZIP archive: %1")
                                                .arg(QString::fromUtf8(zip_error_strerror(&e)));
        zip_error_fini(&e);
        return false;
    }
    std::vector<Entry> entries;
    // Every entry is checked before the first one is written.
    if (!readEntries(zip.get(), limits, &entries, why))
        return false;

    // Both sides of the prefix test are absolute and cleaned. With root /tmp/u, the entry
    // "a/../../x" cleans to /tmp/x, which does not start with "/tmp/u/", so it is refused.
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    for (const Entry &e : entries) {
        const QString path = QDir::cleanPath(root + QLatin1Char('/') + e.name);
        if (!path.startsWith(root + QLatin1Char('/'))) {
            why->set(ArchiveRefusal::UnsafeEntry)
                = QStringLiteral("the entry %1 would leave the update folder").arg(e.name);
            return false;
        }
        if (e.directory) {
            if (!QDir().mkpath(path)) {
                why->set(ArchiveRefusal::Unreadable) = QStringLiteral("cannot create %1").arg(path);
                return false;
            }
            continue;
        }
        // Archives need not carry directory entries, so each file's folder is made here.
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            why->set(ArchiveRefusal::Unreadable)
                = QStringLiteral("cannot create the folder of %1").arg(path);
            return false;
        }
        if (!extractEntry(zip.get(), e, path, why))
            return false;
        // Only files are listed, in the archive's own spelling with "/" between folders.
        if (files)
            files->append(e.name);
    }
    return true;
}

} // namespace

// Name rules for both platforms: the name must not be absolute, and it may hold no backslash and
// no colon (drive letters and Windows streams). It must also pass updatebat::isBatchSafe. For
// example, "a/b." fails on its trailing dot.
bool IsSafeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('\\') || c == QLatin1Char(':'))
            return false;
    }
    if (!updatebat::isBatchSafe(name.toStdWString()))
        return false;
    for (const QString &part : name.split(QLatin1Char('/'))) {
        // Windows drops trailing dots and blanks, so ".. " would be "..".
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")
            || part.endsWith(QLatin1Char('.')) || part.endsWith(QLatin1Char(' ')))
            return false;
    }
    return true;
}

// The refusal's text and kind are copied out even on success, where they are empty and None.
bool ExtractUpdateArchive(const QString &archive, const QString &folder, const UnzipLimits &limits,
                          QStringList *files, QString *whyText, ArchiveRefusal *kind)
{
    Refusal refusal;
    const bool ok = extractArchive(archive, folder, limits, files, &refusal);
    if (whyText)
        *whyText = refusal.text;
    if (kind)
        *kind = refusal.kind;
    return ok;
}
