#pragma once

#include <QString>

namespace recordd {

// Copies the SQLite database at `source` to `target` with SQLite's online backup, in one read
// transaction: the copy is the database as it was at one moment, taken while a server goes on
// writing (in WAL mode readers and the writer do not wait for each other). The copy is written
// beside `target`, checked, and renamed over it, as one self-contained file (no -wal beside it).
// `message` tells what was copied, or why not.
[[nodiscard]] bool backupSqlite(const QString &source, const QString &target, QString *message);

} // namespace recordd
