#pragma once

#include "http/httpmessage.h"
#include "store/recordstore.h"

#include <QString>

#include <memory>

namespace recordd {

// Stored files (banner pictures, update archives) live in the database: the
// name and type in the attachment table, the bytes in pieces of kChunk in
// attachment_chunk. Any number of servers on one database serve the same
// files, and neither storing nor serving holds a whole file in memory.
class FileStore
{
public:
    static constexpr qint64 kChunk = qint64(256) * 1024;

    // `folder` is where an older server kept the bytes (see migrateFolder).
    FileStore(RecordStore &records, const QString &folder);

    const QString &folder() const { return m_folder; }

    // Copies a local file in; returns its id, or an empty text with a reason.
    [[nodiscard]] QString add(const QString &sourcePath, const QString &name, const QString &type,
                              QString *error);

    // The stored file's facts and its bytes; null when unknown.
    [[nodiscard]] std::shared_ptr<BodySource> open(const QString &id, StoredFile *file);

    // Moves the bytes of files that an older server kept in the folder into
    // the database, each in one transaction, and deletes them from the folder.
    struct Migration
    {
        int moved = 0;
        int missing = 0; // known files whose bytes are neither stored nor in the folder
        bool ok = false;
        QString error;
    };
    [[nodiscard]] Migration migrateFolder();

    // A name that is safe inside a quoted header parameter and as a file name.
    static QString safeFileName(const QString &name);

private:
    [[nodiscard]] bool storeBytes(Session &s, const QString &id, const QString &sourcePath,
                                  qint64 *size, QString *error);

    RecordStore &m_records;
    QString m_folder;
};

} // namespace recordd
