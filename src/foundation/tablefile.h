#pragma once

#include "foundation/table.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>
#include <vector>

// The file format of a saved Table: magic "VNKT", format version, payload
// length, payload, SHA-256 of the payload. The payload carries the table's
// name and field list (name, type, maximum length), the row count and every
// value as a presence byte and, when present, the value in QDataStream form.
// A file written for another table, damaged, or holding what our own save
// never writes (an unknown presence, boolean or time-spec byte, more rows
// than its bytes can hold, bytes after the last row) is refused as a whole.
namespace TableFile {

using Row = QVector<QVariant>;

// Gives the value of a cell as it is to be saved (null for an empty cell).
using CellReader = std::function<QVariant(int row, int field)>;
// Turns a loaded value into the table's stored form.
using CellStorer = std::function<QVariant(const FieldDef &field, const QVariant &value)>;

// The whole file; empty when a value could not be encoded.
[[nodiscard]] QByteArray encode(const QString &tableName, const QVector<FieldDef> &fields,
                                int rowCount, const CellReader &cell);

// The rows of a file written for `fields`; nullopt when the file is refused.
// Rows that hold no value at all are dropped: they carry nothing, and a file
// of them would otherwise cost far more memory than disk.
[[nodiscard]] std::optional<std::vector<Row>>
decode(const QByteArray &file, const QVector<FieldDef> &fields, const CellStorer &store);

} // namespace TableFile
