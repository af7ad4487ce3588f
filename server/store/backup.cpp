#include "store/backup.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace recordd {

namespace {

// Deleter for the owning pointer, so every early return closes the connection.
struct CloseDb
{
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

Db openDb(const QString &path, int flags, QString *error)
{
    sqlite3 *db = nullptr;
    // sqlite3_open_v2 may give back a handle even when it fails; taking ownership first closes
    // that handle too, after its message is read.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    Db owned(db);
    if (rc != SQLITE_OK) {
        *error = QStringLiteral("cannot open %1: %2")
                     .arg(path, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
        return nullptr;
    }
    // A locked file is waited on for up to 10 seconds instead of failing at once.
    sqlite3_busy_timeout(db, 10000);
    return owned;
}

// The single text answer of a pragma, or empty on a failure.
QString pragma(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    QString value;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return value;
}

// Copies every page in one step, so the copy never mixes two states of the database. A busy
// source (a checkpoint, a recovery) is waited for.
bool copyPages(sqlite3 *from, sqlite3 *to, int *pages, QString *error)
{
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
        *error = QString::fromUtf8(sqlite3_errmsg(to));
        return false;
    }
    int rc = SQLITE_OK;
    // After 60 seconds of busy or locked answers the loop stops; the last code is then not
    // SQLITE_DONE, so the copy fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        // -1 copies all remaining pages in one call, so only SQLITE_DONE means a complete copy.
        rc = sqlite3_backup_step(backup, -1);
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while ((rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
             && std::chrono::steady_clock::now() < deadline);
    *pages = sqlite3_backup_pagecount(backup);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errstr(rc));
        return false;
    }
    return true;
}

bool syncFile(const QString &path)
{
    // fsync needs a descriptor; a read-only one is enough and also works on a folder, which is how
    // the final call flushes the rename.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

bool backupSqlite(const QString &source, const QString &target, QString *message)
{
    const QFileInfo from(source);
    const QFileInfo to(target);
    if (!from.exists()) {
        *message = QStringLiteral("there is no database at %1").arg(source);
        return false;
    }
    // Only compared when the target exists, since canonicalFilePath is empty for a missing file.
    if (to.exists() && to.canonicalFilePath() == from.canonicalFilePath()) {
        *message = QStringLiteral("the backup must not overwrite the database itself");
        return false;
    }
    if (to.isDir()) {
        *message = QStringLiteral("%1 is a folder; name the backup file").arg(target);
        return false;
    }
    // Built in the target's own folder, so the final rename stays within one file system.
    const QString partial = to.absoluteFilePath() + QStringLiteral(".partial");
    // Starts from no file, so nothing left from an earlier failed run becomes the destination.
    QFile::remove(partial);
    int pages = 0;
    QString error;
    bool ok = false;
    {
        // Without SQLITE_OPEN_CREATE a missing source fails here instead of becoming a new empty
        // database.
        Db src = openDb(source, SQLITE_OPEN_READWRITE, &error);
        Db dst
            = src ? openDb(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &error) : nullptr;
        // The copy carries the source's WAL mode; one file without a -wal is what a backup is.
        ok = dst && copyPages(src.get(), dst.get(), &pages, &error)
            && pragma(dst.get(), "PRAGMA journal_mode=DELETE") == QLatin1String("delete");
        // quick_check runs only on a finished copy; its first answer line is "ok" when it finds no
        // problem.
        if (ok) {
            const QString check = pragma(dst.get(), "PRAGMA quick_check");
            ok = check == QLatin1String("ok");
            if (!ok)
                error = QStringLiteral("the copy does not check out: %1").arg(check);
        } else if (dst && error.isEmpty()) {
            // Failures that left no message of their own, such as the journal mode answer not
            // being "delete", take the destination's last error.
            error = QString::fromUtf8(sqlite3_errmsg(dst.get()));
        }
    }
    // The pages must reach disk before the rename, or a crash could leave the target name on a
    // file whose data was never written.
    if (ok && !syncFile(partial)) {
        error = QStringLiteral("cannot write %1 to disk").arg(partial);
        ok = false;
    }
    // rename() replaces an older backup at once; QFile::rename() would refuse it.
    if (ok
        && std::rename(QFile::encodeName(partial).constData(),
                       QFile::encodeName(to.absoluteFilePath()).constData())
            != 0) {
        error = QStringLiteral("cannot rename %1 to %2").arg(partial, target);
        ok = false;
    }
    if (!ok) {
        // Removes the partial file together with any journal, WAL or shared-memory file SQLite
        // left beside it.
        for (const char *suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(partial + QLatin1String(suffix));
        *message = QStringLiteral("backup of %1 failed: %2").arg(source, error);
        return false;
    }
    // Flushes the folder entry so the rename survives a power cut; its result is not checked
    // because the backup is already in place.
    syncFile(to.absolutePath());
    *message = QStringLiteral("backed up %1 to %2 (%3 pages, %4 bytes)")
                   .arg(source, target)
                   .arg(pages)
                   .arg(QFileInfo(target).size());
    return true;
}

} // namespace recordd
