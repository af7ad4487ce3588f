#pragma once

#include "store/database.h"
#include "store/filestore.h"
#include "store/recordstore.h"

#include <memory>

namespace recordd {

// The open database with its tables, the records and the stored files:
// everything one `serve` or one admin command works on.
struct Backend
{
    std::unique_ptr<Database> db;
    std::unique_ptr<RecordStore> records;
    std::unique_ptr<FileStore> files;

    [[nodiscard]] static std::unique_ptr<Backend> open(const DbConfig &config,
                                                       const QString &filesFolder, QString *error);
};

} // namespace recordd
