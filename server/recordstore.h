#pragma once

#include "database.h"
#include "entities.h"
#include "listquery.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

namespace recordd {

enum class StoreStatus { Ok, NotFound, Conflict, Invalid, Failed };

struct StoreResult
{
    StoreStatus status = StoreStatus::Failed;
    nlohmann::ordered_json value; // the record, or {"total", "list"} for lists
    QString message; // for Invalid and Conflict; safe to show
};

using FieldValues = std::vector<std::pair<const FieldDef *, QVariant>>;

struct StoredFile
{
    QString id;
    QString name;
    QString type;
    qint64 size = 0;
};

// The records of all entities, in typed tables. Every operation runs as one
// job on the database's workers; values are always bound, never pasted.
class RecordStore
{
public:
    explicit RecordStore(Database &db);

    // Creates the tables and indexes that are missing.
    bool migrate(QString *error);

    StoreResult list(const ListQuery &query);
    StoreResult get(const EntityDef &entity, const QString &id);
    StoreResult create(const EntityDef &entity, const FieldValues &values);
    StoreResult update(const EntityDef &entity, const QString &id, const FieldValues &values);

    // Creates many records in one transaction. Records whose unique value
    // exists are skipped, or updated when `replace` is set.
    struct ImportCount
    {
        int created = 0;
        int updated = 0;
        int skipped = 0;
        bool ok = false;
        QString error;
    };
    ImportCount importRecords(const EntityDef &entity, const std::vector<FieldValues> &records,
                              bool replace);

    bool addFileRecord(const StoredFile &file, QString *error);
    bool findFile(const QString &id, StoredFile *out);

    // The one body of create(), usable inside a job that already runs.
    static StoreResult createIn(Session &s, const EntityDef &entity, const FieldValues &values);

    Database &database() { return m_db; }

private:
    Database &m_db;
};

} // namespace recordd
