#pragma once

#include "recordstore.h"

#include <QString>

namespace recordd {

// Stored files (banner pictures, update archives): the bytes live in a folder
// named after their id, the name and type in the attachment table.
class FileStore
{
public:
    FileStore(RecordStore &records, const QString &folder);

    const QString &folder() const { return m_folder; }

    // Copies a local file in; returns its id, or an empty text with a reason.
    QString add(const QString &sourcePath, const QString &name, const QString &type,
                QString *error);

    // The stored file's facts and the path of its bytes; false when unknown.
    bool find(const QString &id, StoredFile *file, QString *path);

    // A name that is safe inside a quoted header parameter and as a file name.
    static QString safeFileName(const QString &name);

private:
    RecordStore &m_records;
    QString m_folder;
};

} // namespace recordd
