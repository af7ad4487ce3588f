#pragma once

#include "api/entities.h"
#include "api/listquery.h"
#include "store/database.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QVariant>

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace recordd {

enum class StoreStatus { Ok, NotFound, Conflict, Invalid, Failed };

struct StoreResult
{
    StoreStatus status = StoreStatus::Failed;
    nlohmann::ordered_json value; // the record, or {"total", "list"} for lists
    QString message; // for Invalid and Conflict; safe to show
    std::string text; // a list already written as JSON text (ListForm::Text)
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
// job on a pooled connection; values are always bound, never pasted.
class LookupBatcher;
class WriteBatcher;

class RecordStore
{
public:
    explicit RecordStore(Database &db);
    ~RecordStore();

    // Creates the tables and indexes that are missing.
    [[nodiscard]] bool migrate(QString *error);

    // Text writes the answer straight as JSON text into `text`, for the
    // HTTP answer; Json gives a document in `value`.
    enum class ListForm { Json, Text };
    [[nodiscard]] StoreResult list(const ListQuery &query, ListForm form = ListForm::Json);
    [[nodiscard]] StoreResult get(const EntityDef &entity, const QString &id);
    [[nodiscard]] StoreResult create(const EntityDef &entity, const FieldValues &values);
    [[nodiscard]] StoreResult update(const EntityDef &entity, const QString &id,
                                     const FieldValues &values);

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
    [[nodiscard]] ImportCount importRecords(const EntityDef &entity,
                                            const std::vector<FieldValues> &records, bool replace);

    [[nodiscard]] bool findFile(const QString &id, StoredFile *out);

    // The one body of create(), usable inside a job that already runs.
    // Answer checks the unique value first and answers the stored record;
    // Import leaves the check to the caller (and to the unique index) and
    // answers only the id, sparing two round trips per record.
    enum class CreateMode { Answer, Import };
    [[nodiscard]] static StoreResult createIn(Session &s, const EntityDef &entity,
                                              const FieldValues &values,
                                              CreateMode mode = CreateMode::Answer);

    Database &database() { return m_db; }

private:
    Database &m_db;
    std::unordered_map<const EntityDef *, std::unique_ptr<LookupBatcher>> m_batchers;
    std::unique_ptr<WriteBatcher> m_writes; // SQLite: creates commit in batches
};

// The entity's columns in answer order, quoted, for a SELECT.
std::string columnList(const EntityDef &e);
// Appends the current row of `q` (selected with columnList) as a JSON object.
void appendRecordJson(std::string &out, const EntityDef &e, const Statement &q);

} // namespace recordd
