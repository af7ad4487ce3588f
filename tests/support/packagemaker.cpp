/*
 * Builds package images byte by byte. paramSfo lays out a little-endian param.sfo, and head()
 * writes the big-endian header and entry table into a buffer and places that param.sfo at
 * sfoOffset. write() copies only the header, table and param.sfo into a file, then resizes it to
 * `size` so the remaining bytes stay a hole. Every field comes from the PackageMaker members, so a
 * test can set any of them wrong.
 */
#include "packagemaker.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>

namespace {

void putBe32(QByteArray &b, int at, quint32 v)
{
    qToBigEndian(v, b.data() + at);
}

void putBe64(QByteArray &b, int at, quint64 v)
{
    qToBigEndian(v, b.data() + at);
}

void putLe16(QByteArray &b, int at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}

void putLe32(QByteArray &b, int at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

} // namespace

QByteArray PackageMaker::paramSfo(const QList<QPair<QByteArray, QByteArray>> &texts,
                                  const QList<QPair<QByteArray, quint32>> &integers)
{
    // Index, key table and value table grow together. Each index entry records offsets into the
    // other two as they stand before its own key and value are appended. Integers come before
    // texts.
    QByteArray keys, values, index;
    for (const auto &[key, number] : integers) {
        QByteArray entry(16, 0);
        putLe16(entry, 0, quint16(keys.size()));
        putLe16(entry, 2, 0x0404);
        putLe32(entry, 4, 4);
        putLe32(entry, 8, 4);
        putLe32(entry, 12, quint32(values.size()));
        index += entry;
        keys += key + '\0';
        QByteArray value(4, 0);
        putLe32(value, 0, number);
        values += value;
    }
    for (const auto &[key, value] : texts) {
        QByteArray entry(16, 0);
        const quint32 length = quint32(value.size() + 1);
        // Text values are NUL-terminated and padded to a multiple of 4: "01.00" has length 6 and
        // room 8, so it gets 3 zeros appended, 8 bytes in all.
        const quint32 room = (length + 3) & ~3u;
        putLe16(entry, 0, quint16(keys.size()));
        putLe16(entry, 2, 0x0204);
        putLe32(entry, 4, length);
        putLe32(entry, 8, room);
        putLe32(entry, 12, quint32(values.size()));
        index += entry;
        keys += key + '\0';
        values += value + QByteArray(int(room - length + 1), '\0');
    }
    // Padding the key table keeps the value table, whose start goes in the header, on a 4-byte
    // boundary.
    while (keys.size() % 4)
        keys += '\0';
    QByteArray sfo(20, 0);
    sfo.replace(0, 4, QByteArray("\0PSF", 4));
    putLe32(sfo, 4, 0x101);
    // The 20-byte header holds where the key table and the value table begin, and how many entries
    // there are.
    putLe32(sfo, 8, quint32(20 + index.size()));
    putLe32(sfo, 12, quint32(20 + index.size() + keys.size()));
    putLe32(sfo, 16, quint32(integers.size() + texts.size()));
    return sfo + index + keys + values;
}

QByteArray PackageMaker::sfo() const
{
    if (!sfoOverride.isEmpty())
        return sfoOverride;
    // TITLE_ID is the nine bytes from offset 7 of the content id: "CUSA00003" for the default.
    // SYSTEM_VER is written only when non-zero.
    return paramSfo({{"APP_VER", appVersion},
                     {"CATEGORY", category},
                     {"CONTENT_ID", contentId},
                     {"TITLE", title},
                     {"TITLE_ID", contentId.mid(7, 9)},
                     {"VERSION", "01.00"}},
                    systemVersion
                        ? QList<QPair<QByteArray, quint32>> {{"SYSTEM_VER", systemVersion}}
                        : QList<QPair<QByteArray, quint32>> {});
}

QByteArray PackageMaker::head() const
{
    const QByteArray param = withSfo ? sfo() : QByteArray();
    // Large enough for the entry table: 0x2A80 + 32·8 = 0x2B80 with the defaults, never under
    // 0x1000. At most 64 entries are written.
    QByteArray b(
        int(qMax<qint64>(0x1000, qint64(tableOffset) + 32 * qMin<quint32>(entryCount, 64))), 0);
    putBe32(b, 0, 0x7F434E54);
    putBe32(b, 0x10, entryCount);
    putBe32(b, 0x18, tableOffset);
    b.replace(0x40, qMin<int>(int(contentId.size()), 36), contentId.left(36));
    putBe32(b, 0x74, contentType);
    putBe64(b, 0x430, quint64(declaredSize >= 0 ? declaredSize : size));
    // Entries before the param.sfo: ids of the digests, keys and metadata.
    const quint32 ids[] = {0x0001, 0x0010, 0x0020, 0x0080, 0x0100, 0x0200, 0x0400};
    const quint32 shown = qMin<quint32>(entryCount, 64);
    for (quint32 i = 0; i < shown; ++i) {
        const int at = int(tableOffset + 32 * i);
        if (at + 32 > b.size())
            break;
        // Only entry entryCount−1 points at the param.sfo, so with more than 64 entries the
        // written table holds none; without withSfo that last entry keeps its cycled id.
        const bool last = i + 1 == entryCount;
        putBe32(b, at, last && withSfo ? 0x1000 : ids[i % 7]);
        putBe32(b, at + 16, last ? sfoOffset : 0x3000 + 0x200 * i);
        putBe32(b, at + 20, last ? quint32(param.size()) : 0x100);
    }
    if (withSfo) {
        // The buffer grows to reach the param.sfo, with zeros between the table and it.
        if (b.size() < int(sfoOffset) + param.size())
            b.resize(int(sfoOffset) + param.size(), 0);
        b.replace(int(sfoOffset), param.size(), param);
    }
    return b;
}

bool PackageMaker::write(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The header and its entry table, then the param.sfo at its place; what
    // lies between and after stays a hole, as in a sparse download.
    const QByteArray bytes = head();
    const qint64 tableEnd = qMax<qint64>(0x1000, tableOffset + 32 * qMin<quint32>(entryCount, 64));
    // Writes no more than the header and table, and never past `size`.
    bool ok
        = file.write(bytes.left(qsizetype(std::min({tableEnd, qint64(bytes.size()), size})))) >= 0;
    // The param.sfo is written only when it starts inside the file, and it is cut at `size`.
    if (ok && withSfo && sfoOffset < size && sfoOffset < bytes.size()) {
        const QByteArray param
            = bytes.mid(sfoOffset, qsizetype(qMin<qint64>(sfo().size(), size - sfoOffset)));
        ok = file.seek(sfoOffset) && file.write(param) == param.size();
    }
    // Resizing to `size` leaves zeros wherever nothing was written.
    return ok && file.resize(size);
}

bool PackageMaker::writePart(const QString &path, qint64 bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.resize(bytes);
}
