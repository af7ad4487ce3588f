/*
 * Opens the storage in a fixed order: the SQLite folder, the connection pool, the migrated record
 * tables, then the file store. A failing step writes `error`, naming the database, and returns
 * null, which frees whatever was built so far.
 */
#include "store/backend.h"

#include <QDir>
#include <QFileInfo>

namespace recordd {

std::unique_ptr<Backend> Backend::open(const DbConfig &config, const QString &filesFolder,
                                       QString *error)
{
    if (config.dialect == Dialect::Sqlite
        && !QDir().mkpath(QFileInfo(config.sqlitePath).absolutePath())) {
        *error = QStringLiteral("cannot create the folder of %1").arg(config.sqlitePath);
        return nullptr;
    }
    auto b = std::make_unique<Backend>();
    QString reason;
    b->db = Database::open(config, &reason);
    if (!b->db) {
        *error = QStringLiteral("cannot open %1: %2").arg(config.describe(), reason);
        return nullptr;
    }
    b->records = std::make_unique<RecordStore>(*b->db);
    if (!b->records->migrate(&reason)) {
        *error
            = QStringLiteral("cannot prepare the tables in %1: %2").arg(config.describe(), reason);
        return nullptr;
    }
    // FileStore is given the RecordStore, so the records must already exist and be migrated.
    b->files = std::make_unique<FileStore>(*b->records, filesFolder);
    return b;
}

} // namespace recordd
