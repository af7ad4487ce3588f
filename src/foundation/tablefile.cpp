/*
 * Encodes a table's field list and rows into one byte array and decodes such an array back,
 * refusing anything a save would not have written. encode streams the payload first, then puts
 * magic, format version and payload length in front of it and appends a SHA-256 of the payload.
 * decode checks those in the same order before reading any value. Each cell goes through
 * writeValue/readValue as a presence byte plus its typed form. Every reader leaves the stream in
 * an error status on damage, so decode can reject the whole file after each row.
 */
#include "tablefile.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>

namespace {

constexpr char kMagic[4] = {'V', 'N', 'K', 'T'};
constexpr quint32 kFormatVersion = 1;
// Magic (4 bytes), format version (quint32, 4) and payload length (quint64, 8) give 16 bytes
// before the payload.
constexpr int kHeaderSize = int(sizeof kMagic) + 4 + 8;
constexpr int kHashSize = 32;
constexpr auto kStreamVersion = QDataStream::Qt_6_0;

// An absent value is a lone 0 byte; a present one is a 1 followed by the value in its field type's
// form, so the reader must be given the same field list to know what follows.
void writeValue(QDataStream &out, const FieldDef &f, const QVariant &v)
{
    out << quint8(v.isValid() ? 1 : 0);
    if (!v.isValid())
        return;
    switch (f.type) {
    case FieldType::Text:
        out << v.toString();
        break;
    case FieldType::Integer:
        out << qint32(v.toInt());
        break;
    case FieldType::Boolean:
        out << quint8(v.toBool() ? 1 : 0);
        break;
    case FieldType::Binary:
        out << v.toByteArray();
        break;
    case FieldType::DateTime:
        out << v.toDateTime();
        break;
    }
}

// A flag byte that our save writes as 0 or 1; anything else is damage.
std::optional<bool> readFlag(QDataStream &in)
{
    quint8 b = 0;
    in >> b;
    if (in.status() != QDataStream::Ok || b > 1) {
        in.setStatus(QDataStream::ReadCorruptData);
        return std::nullopt;
    }
    return b == 1;
}

// QDataStream reads a date-time with a time-spec byte it does not know as a
// value it then cannot write back; a value whose bytes are not exactly what
// writing it gives is refused instead of lost at the next save.
QDateTime readDateTime(QDataStream &in, const QByteArray &payload)
{
    const qint64 start = in.device()->pos();
    QDateTime d;
    in >> d;
    if (in.status() != QDataStream::Ok)
        return QDateTime();
    QByteArray again;
    QDataStream out(&again, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << d;
    const qint64 end = in.device()->pos();
    // start and end are positions within the payload buffer, so the slice is exactly the bytes
    // just read; any difference marks the stream corrupt, and decode then refuses the file.
    if (QByteArrayView(payload).sliced(start, end - start) != QByteArrayView(again))
        in.setStatus(QDataStream::ReadCorruptData);
    return d;
}

QVariant readValue(QDataStream &in, const QByteArray &payload, const FieldDef &f)
{
    const auto present = readFlag(in);
    if (!present || !*present)
        return QVariant();
    switch (f.type) {
    case FieldType::Text: {
        QString s;
        in >> s;
        return s;
    }
    case FieldType::Integer: {
        qint32 i = 0;
        in >> i;
        return QVariant(int(i));
    }
    case FieldType::Boolean: {
        const auto b = readFlag(in);
        return b ? QVariant(*b) : QVariant();
    }
    case FieldType::Binary: {
        QByteArray b;
        in >> b;
        return b;
    }
    case FieldType::DateTime:
        return readDateTime(in, payload);
    }
    return QVariant();
}

} // namespace

namespace TableFile {

QByteArray encode(const QString &tableName, const QVector<FieldDef> &fields, int rowCount,
                  const CellReader &cell)
{
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << tableName << quint32(fields.size());
        for (const FieldDef &f : fields)
            out << f.name << quint8(f.type) << qint32(f.maxLength);
        out << quint64(rowCount);
        for (int r = 0; r < rowCount; ++r) {
            for (int f = 0; f < fields.size(); ++f)
                writeValue(out, fields.at(f), cell(r, f));
        }
        // A failed write anywhere gives an empty result rather than a file with a partial payload.
        if (out.status() != QDataStream::Ok)
            return QByteArray();
    }
    QByteArray file(kMagic, sizeof kMagic);
    {
        QDataStream h(&file, QIODevice::WriteOnly | QIODevice::Append);
        // In QDataStream's default big-endian order, these are the 12 bytes that decode reads
        // right after the magic.
        h << kFormatVersion << quint64(payload.size());
    }
    file += payload;
    file += QCryptographicHash::hash(payload, QCryptographicHash::Sha256);
    return file;
}

std::optional<std::vector<Row>> decode(const QByteArray &file, const QVector<FieldDef> &fields,
                                       const CellStorer &store)
{
    // An empty field list is refused here, which also keeps the row-count bound below from
    // dividing by zero.
    if (fields.isEmpty() || file.size() < kHeaderSize + kHashSize
        || !file.startsWith(QByteArray(kMagic, sizeof kMagic)))
        return std::nullopt;
    quint32 version = 0;
    quint64 payloadSize = 0;
    {
        QDataStream h(file.mid(int(sizeof kMagic), 12));
        h >> version >> payloadSize;
    }
    // The declared length must cover exactly the bytes between header and hash, so extra or
    // missing bytes are refused before any hashing.
    if (version != kFormatVersion || payloadSize != quint64(file.size() - kHeaderSize - kHashSize))
        return std::nullopt;
    // A view, not a copy: the file may be large.
    const QByteArray payload
        = QByteArray::fromRawData(file.constData() + kHeaderSize, qsizetype(payloadSize));
    if (QCryptographicHash::hash(payload, QCryptographicHash::Sha256) != file.right(kHashSize))
        return std::nullopt;

    QBuffer buffer;
    buffer.setData(payload);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QDataStream in(&buffer);
    in.setVersion(kStreamVersion);
    QString name;
    quint32 fieldCount = 0;
    in >> name >> fieldCount;
    if (in.status() != QDataStream::Ok || fieldCount != quint32(fields.size()))
        return std::nullopt;
    for (const FieldDef &f : fields) {
        QString fname;
        quint8 type = 0;
        qint32 maxLength = 0;
        in >> fname >> type >> maxLength;
        // Maximum lengths may differ between versions; names and types may not.
        if (fname != f.name || type != quint8(f.type))
            return std::nullopt;
    }
    quint64 rowCount = 0;
    in >> rowCount;
    // Every value takes at least its presence byte.
    const quint64 left = quint64(payload.size() - buffer.pos());
    // Dividing rather than multiplying cannot overflow: with 3 fields and 30 bytes left, at most
    // 10 rows can be claimed, and a larger count is refused before any row is built.
    if (in.status() != QDataStream::Ok || rowCount > left / quint64(fields.size()))
        return std::nullopt;

    std::vector<Row> rows;
    for (quint64 r = 0; r < rowCount; ++r) {
        Row row(fields.size());
        bool empty = true;
        for (int f = 0; f < fields.size(); ++f) {
            const QVariant v = readValue(in, payload, fields.at(f));
            // The storer only ever sees present values; an absent cell stays null.
            row[f] = v.isValid() ? store(fields.at(f), v) : QVariant();
            empty = empty && !row[f].isValid();
        }
        // Checked once per row: a value read from a failed stream is discarded together with the
        // rest of the file.
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        if (!empty)
            rows.push_back(std::move(row));
    }
    // Bytes left after the last row mean the row count and the values disagree, so the file is
    // refused.
    if (!in.atEnd())
        return std::nullopt;
    return rows;
}

} // namespace TableFile
