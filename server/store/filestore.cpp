#include "store/filestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace recordd {

namespace {

// Reads a stored file piece by piece; keeps the last piece, since the HTTP
// layer asks for less than one at a time.
class StoredBytes : public BodySource
{
public:
    StoredBytes(Database &db, const QString &id, uint64_t size)
        : m_db(db)
        , m_id(id)
        , m_size(size)
    {
    }

    uint64_t size() const override { return m_size; }

    // Whether the bytes are there at all (an older server kept them in a folder).
    bool hasBytes() { return m_size == 0 || load(0); }

    bool read(uint64_t offset, size_t length, std::string *out) override
    {
        if (offset >= m_size)
            return false;
        const qint64 n = qint64(offset / uint64_t(FileStore::kChunk));
        if (n != m_piece && !load(n))
            return false;
        const size_t at = size_t(offset - uint64_t(n) * uint64_t(FileStore::kChunk));
        if (at >= m_bytes.size())
            return false;
        out->append(m_bytes, at, std::min(length, m_bytes.size() - at));
        return true;
    }

private:
    bool load(qint64 n)
    {
        m_piece = -1;
        m_bytes.clear();
        const bool found = m_db.run([&](Session &s) {
            Statement *q = s.prepare(std::string(
                "SELECT \"data\" FROM attachment_chunk WHERE \"fileId\" = ? AND \"n\" = ?"));
            if (!q)
                return false;
            q->addBindValue(m_id);
            q->addBindValue(n);
            bool ok = false;
            if (q->exec() && q->next()) {
                m_bytes = q->blob(0);
                ok = true;
            } else if (!q->lastError().isEmpty()) {
                std::fprintf(stderr, "varnock-recordd: reading a stored file failed: %s\n",
                             qPrintable(q->lastError()));
                s.markFailed();
            }
            q->finish();
            return ok;
        });
        if (found)
            m_piece = n;
        return found;
    }

    Database &m_db;
    const QString m_id;
    const uint64_t m_size;
    qint64 m_piece = -1;
    std::string m_bytes;
};

} // namespace

FileStore::FileStore(RecordStore &records, const QString &folder)
    : m_records(records)
    , m_folder(QDir::cleanPath(folder))
{
}

QString FileStore::safeFileName(const QString &name)
{
    QString out;
    for (const QChar c : QFileInfo(name).fileName()) {
        if (c.unicode() < 0x20 || c == QLatin1Char('"') || c == QLatin1Char('\\')
            || c == QLatin1Char('/') || c.unicode() == 0x7f)
            out += QLatin1Char('_');
        else
            out += c;
    }
    return out.trimmed().isEmpty() ? QStringLiteral("file") : out;
}

// Inserts the pieces of `sourcePath` under `id`, inside the caller's transaction.
bool FileStore::storeBytes(Session &s, const QString &id, const QString &sourcePath, qint64 *size,
                           QString *error)
{
    QFile in(sourcePath);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(sourcePath, in.errorString());
        return false;
    }
    Statement *q = s.prepare(
        std::string("INSERT INTO attachment_chunk (\"fileId\",\"n\",\"data\") VALUES (?,?,?)"));
    if (!q) {
        *error = QStringLiteral("cannot store the file");
        return false;
    }
    *size = 0;
    for (qint64 n = 0;; ++n) {
        const QByteArray piece = in.read(kChunk);
        if (piece.isEmpty()) {
            if (in.error() != QFileDevice::NoError) {
                *error = QStringLiteral("reading %1 failed: %2").arg(sourcePath, in.errorString());
                return false;
            }
            return true;
        }
        q->addBindValue(id);
        q->addBindValue(n);
        q->addBindValue(piece);
        const bool ok = q->exec();
        if (!ok)
            *error = q->lastError();
        q->finish();
        if (!ok) {
            s.markFailed();
            return false;
        }
        *size += piece.size();
    }
}

QString FileStore::add(const QString &sourcePath, const QString &name, const QString &type,
                       QString *error)
{
    StoredFile file;
    file.id = newRecordId();
    file.name = safeFileName(name);
    file.type = type;
    const bool stored = m_records.database().run([&](Session &s) {
        if (!s.transaction()) {
            *error = QStringLiteral("cannot start a transaction");
            return false;
        }
        if (!storeBytes(s, file.id, sourcePath, &file.size, error)) {
            s.rollback();
            return false;
        }
        Statement *q = s.prepare(std::string("INSERT INTO attachment "
                                             "(\"id\",\"name\",\"type\",\"size\",\"createdAt\") "
                                             "VALUES (?,?,?,?,?)"));
        if (!q) {
            *error = QStringLiteral("cannot store the file record");
            s.rollback();
            return false;
        }
        q->addBindValue(file.id);
        q->addBindValue(file.name);
        q->addBindValue(file.type);
        q->addBindValue(file.size);
        q->addBindValue(nowUtcText());
        const bool ok = q->exec();
        if (!ok)
            *error = q->lastError();
        q->finish();
        if (!ok) {
            s.markFailed();
            s.rollback();
            return false;
        }
        return s.commit(error);
    });
    return stored ? file.id : QString();
}

std::shared_ptr<BodySource> FileStore::open(const QString &id, StoredFile *file)
{
    if (!isRecordId(id.toStdString()) || !m_records.findFile(id, file))
        return nullptr;
    auto bytes
        = std::make_shared<StoredBytes>(m_records.database(), file->id, uint64_t(file->size));
    return bytes->hasBytes() ? bytes : nullptr;
}

FileStore::Migration FileStore::migrateFolder()
{
    Migration m;
    // Files whose bytes are not in the database yet.
    std::vector<QString> waiting;
    const bool listed = m_records.database().run([&](Session &s) {
        Statement *q = s.prepare(
            std::string("SELECT a.\"id\" FROM attachment a WHERE a.\"size\" > 0 AND NOT EXISTS "
                        "(SELECT 1 FROM attachment_chunk c WHERE c.\"fileId\" = a.\"id\")"));
        if (!q)
            return false;
        const bool ok = q->exec();
        while (ok && q->next())
            waiting.push_back(q->string(0));
        if (!ok)
            m.error = q->lastError();
        q->finish();
        return ok;
    });
    if (!listed) {
        if (m.error.isEmpty())
            m.error = QStringLiteral("cannot read the stored files");
        return m;
    }
    for (const QString &id : waiting) {
        const QString path = QDir(m_folder).filePath(id);
        if (!QFileInfo::exists(path)) {
            ++m.missing;
            continue;
        }
        QString error;
        const bool moved = m_records.database().run([&](Session &s) {
            qint64 size = 0;
            if (!s.transaction())
                return false;
            if (!storeBytes(s, id, path, &size, &error)) {
                s.rollback();
                return false;
            }
            return s.commit(&error);
        });
        if (!moved) {
            m.error = QStringLiteral("%1: %2").arg(path, error);
            return m;
        }
        // Stored and committed: the copy in the folder is no longer needed.
        QFile::remove(path);
        ++m.moved;
    }
    m.ok = true;
    return m;
}

} // namespace recordd
