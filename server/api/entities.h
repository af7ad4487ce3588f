#pragma once

#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <string_view>
#include <vector>

namespace recordd {

enum class FieldType { Text, Bool, Int };

enum FieldFlag : unsigned {
    ReadOnly = 1, // set by the server (id, createdAt, modifiedAt)
    Required = 2, // must be given, not empty, when a record is created
    NotNull = 4, // clients read it as a date or boolean; null would spoil their load
    DateTimeText = 8, // "yyyy-MM-dd HH:mm:ss"
    DefaultNow = 16, // the current UTC time when a new record leaves it out
    DefaultFalse = 32,
    // A title or name that people read: the client key's writes lose control
    // and bidirectional marks, as the desktop program's own (foundation/plaintext.h).
    Readable = 64,
};

struct FieldDef
{
    const char *name;
    FieldType type;
    unsigned flags = 0;

    bool has(FieldFlag f) const { return flags & f; }
};

struct IndexDef
{
    std::vector<const char *> columns;
    bool unique = false;
};

// One record kind of the API: its collection is /api/v1/<name>, its rows live
// in `table`. The field list is also the member order of every answer.
struct EntityDef
{
    const char *name;
    const char *table;
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;
    const char *uniqueField = nullptr; // a second record with the same value is a conflict

    const FieldDef *field(std::string_view fieldName) const;
};

const std::vector<EntityDef> &entities();
const EntityDef *findEntity(std::string_view name);

// Strict conversions between outside values and stored values. A null JSON
// value becomes a null QVariant; anything that does not fit the field type
// fails with a readable reason.
[[nodiscard]] bool jsonToValue(const FieldDef &field, const nlohmann::json &in, QVariant *out,
                               QString *error);
[[nodiscard]] bool textToValue(const FieldDef &field, const QString &in, QVariant *out,
                               QString *error);
nlohmann::ordered_json valueToJson(const FieldDef &field, const QVariant &value);

// Checks a typed value against the field's flags (not null, date-time form).
[[nodiscard]] bool checkValue(const FieldDef &field, const QVariant &value, QString *error);
// The value a new record gets when it leaves the field out; invalid for none.
QVariant defaultValue(const FieldDef &field);

// A null value of the field's own type, so that every driver binds a typed NULL.
QVariant nullValue(const FieldDef &field);

// 17 lowercase hexadecimal characters from the system's random source.
QString newRecordId();
bool isRecordId(std::string_view id);

// "yyyy-MM-dd HH:mm:ss" in UTC, the form of createdAt and modifiedAt.
QString nowUtcText();

} // namespace recordd
