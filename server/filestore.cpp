#include "filestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace recordd {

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

QString FileStore::add(const QString &sourcePath, const QString &name, const QString &type,
                       QString *error)
{
    QFile in(sourcePath);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(sourcePath, in.errorString());
        return QString();
    }
    if (!QDir().mkpath(m_folder)) {
        *error = QStringLiteral("cannot create %1").arg(m_folder);
        return QString();
    }
    StoredFile file;
    file.id = newRecordId();
    file.name = safeFileName(name);
    file.type = type;
    QSaveFile out(QDir(m_folder).filePath(file.id));
    if (!out.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write into %1: %2").arg(m_folder, out.errorString());
        return QString();
    }
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0 || (n > 0 && out.write(buffer, n) != n)) {
            *error = QStringLiteral("copying %1 failed").arg(sourcePath);
            out.cancelWriting();
            return QString();
        }
        if (n == 0)
            break;
        file.size += n;
    }
    if (!out.commit()) {
        *error = QStringLiteral("cannot write into %1: %2").arg(m_folder, out.errorString());
        return QString();
    }
    if (!m_records.addFileRecord(file, error)) {
        QFile::remove(QDir(m_folder).filePath(file.id));
        return QString();
    }
    return file.id;
}

bool FileStore::find(const QString &id, StoredFile *file, QString *path)
{
    if (!isRecordId(id.toStdString()) || !m_records.findFile(id, file))
        return false;
    *path = QDir(m_folder).filePath(file->id);
    return QFileInfo::exists(*path);
}

} // namespace recordd
