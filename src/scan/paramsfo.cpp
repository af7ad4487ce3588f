/*
 * Reads a whole param.sfo byte block into a ParamSfo. After checking the "\0PSF" magic and the
 * 20-byte header, it walks the 16-byte index entries and finds each key and value through the key
 * and data table offsets. Every offset is checked in 64-bit arithmetic before it is read. The
 * first bad entry fails the whole table and leaves *sfo as it was. Text values have their control
 * characters replaced, SYSTEM_VER is the one integer turned into text, and unknown keys and other
 * formats are skipped.
 */
#include "scan/paramsfo.h"

#include <QtEndian>

#include <cstring>

namespace {

// The header is read as the key table offset at 8, the data table offset at 12 and the entry count
// at 16.
constexpr qsizetype kHeaderSize = 20;
// An entry holds the key offset (16-bit) at 0, the format at 2, the length at 4, the maximum
// length at 8 and the data offset at 12.
constexpr qsizetype kIndexEntrySize = 16;
constexpr quint16 kFormatText = 0x0204; // UTF-8, NUL-terminated
constexpr quint16 kFormatTextSpecial = 0x0004; // UTF-8, not terminated
constexpr quint16 kFormatInteger = 0x0404; // 32-bit little-endian
// The key search window is this many characters plus its NUL; a longer key counts as not
// terminated.
constexpr qsizetype kMaxKeyLength = 64;

// There is no bounds check here: callers rely on the count check, which keeps each entry inside
// the data.
quint16 u16At(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint16>(data.constData() + at);
}

quint32 u32At(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint32>(data.constData() + at);
}

// Printable text: control characters would reach the grid and the log.
QString cleanText(const char *bytes, qsizetype length)
{
    QString text = QString::fromUtf8(bytes, length);
    // C0 controls and DEL become spaces before trimming, so "A\nB\n" gives "A B".
    for (QChar &c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    }
    return text.trimmed();
}

// SYSTEM_VER 0xMMmmxxxx: major and minor in binary-coded decimal.
QString systemVersionText(quint32 value)
{
    // Zero is read as no value and gives empty text.
    if (value == 0)
        return QString();
    // The BCD digits print as hex digits: 0x09008000 gives "9" and "00", so "9.00"; 0x05050000
    // gives "5.05".
    return QString::number(value >> 24, 16) + QLatin1Char('.')
        + QString::number((value >> 16) & 0xff, 16).rightJustified(2, QLatin1Char('0'));
}

} // namespace

bool parseParamSfo(const QByteArray &data, ParamSfo *sfo, QString *error)
{
    // Sets `error` only when one is given and returns false, so each check reads as `return
    // fail(...)`.
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const qsizetype size = data.size();
    // The size check comes first: memcmp reads 4 bytes and the header offsets up to byte 20 are
    // read next.
    if (size < kHeaderSize || std::memcmp(data.constData(), "\0PSF", 4) != 0)
        return fail(QStringLiteral("param.sfo has no \\0PSF magic"));
    const quint32 keyTable = u32At(data, 8);
    const quint32 dataTable = u32At(data, 12);
    const quint32 count = u32At(data, 16);
    // 64-bit arithmetic throughout: no count or offset can wrap.
    if (quint64(count) * kIndexEntrySize > quint64(size - kHeaderSize))
        return fail(QStringLiteral("param.sfo entry count %1 beyond its size").arg(count));
    // A table may start exactly at the end (empty); each entry's own key and value are checked
    // below.
    if (keyTable > quint64(size) || dataTable > quint64(size))
        return fail(QStringLiteral("param.sfo tables beyond its size"));

    ParamSfo result;
    for (quint32 i = 0; i < count; ++i) {
        const qsizetype entry = kHeaderSize + qsizetype(i) * kIndexEntrySize;
        const quint64 keyAt = quint64(keyTable) + u16At(data, entry);
        const quint16 format = u16At(data, entry + 2);
        const quint32 length = u32At(data, entry + 4);
        const quint32 maxLength = u32At(data, entry + 8);
        const quint64 valueAt = quint64(dataTable) + u32At(data, entry + 12);
        if (keyAt >= quint64(size))
            return fail(QStringLiteral("param.sfo key %1 beyond its size").arg(i));
        // The window is 65 bytes, or fewer near the end: a key at size-3 holding "AB\0" gets a
        // window of 3 and length 2, so it passes.
        const qsizetype keyRoom = qMin<qsizetype>(size - qsizetype(keyAt), kMaxKeyLength + 1);
        const char *keyBytes = data.constData() + keyAt;
        const qsizetype keyLength = qstrnlen(keyBytes, size_t(keyRoom));
        if (keyLength >= keyRoom)
            return fail(QStringLiteral("param.sfo key %1 not terminated").arg(i));
        // Because length is no more than maxLength and the maxLength span fits, the reads of
        // `length` bytes (and the 4-byte integer) stay inside the data.
        if (length > maxLength || valueAt + maxLength > quint64(size))
            return fail(QStringLiteral("param.sfo value %1 beyond its size").arg(i));
        const QLatin1String key(keyBytes, keyLength);
        // SYSTEM_VER is used only as a 4-byte integer; any other integer entry is dropped.
        if (format == kFormatInteger && length == 4 && key == QLatin1String("SYSTEM_VER")) {
            result.systemVersion = systemVersionText(u32At(data, qsizetype(valueAt)));
            continue;
        }
        if (format != kFormatText && format != kFormatTextSpecial)
            continue;
        const char *value = data.constData() + valueAt;
        // A terminated text ends at its first NUL, within its length.
        const qsizetype textLength = format == kFormatText
            ? qsizetype(qstrnlen(value, size_t(length)))
            : qsizetype(length);
        const QString text = cleanText(value, textLength);
        // A key that appears twice keeps its later value.
        if (key == QLatin1String("TITLE"))
            result.title = text;
        else if (key == QLatin1String("TITLE_ID"))
            result.titleId = text;
        else if (key == QLatin1String("CONTENT_ID"))
            result.contentId = text;
        else if (key == QLatin1String("APP_VER"))
            result.appVersion = text;
        else if (key == QLatin1String("VERSION"))
            result.version = text;
        else if (key == QLatin1String("CATEGORY"))
            result.category = text;
    }
    *sfo = result;
    return true;
}
