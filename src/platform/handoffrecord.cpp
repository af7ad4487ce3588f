/*
 * Converts a folder path to and from the bytes of the hand-off record. encode writes the header
 * and then the UTF-16 code units. dataSize checks the header alone, so a reader can refuse a size
 * before reading the body. decode reuses that check and also requires the body length to match.
 */
#include "platform/handoffrecord.h"

#include <QtEndian>

namespace HandOffRecord {

QByteArray encode(const QString &folder)
{
    // For "ab" cbData is (2 + 1) * 2 = 6, making an 18-byte record.
    const quint32 cbData = quint32(folder.size() + 1) * 2;
    // The record is zero-filled, which already supplies the final two-byte null.
    QByteArray record(HeaderSize + int(cbData), '\0');
    char *out = record.data();
    qToLittleEndian<quint64>(0, out);
    qToLittleEndian<quint32>(cbData, out + 8);
    char *text = out + HeaderSize;
    for (qsizetype i = 0; i < folder.size(); ++i)
        qToLittleEndian<quint16>(folder.at(i).unicode(), text + 2 * i);
    // The terminating null is already there.
    return record;
}

std::optional<quint32> dataSize(const QByteArray &header)
{
    if (header.size() < HeaderSize)
        return std::nullopt;
    const quint32 cbData = qFromLittleEndian<quint32>(header.constData() + 8);
    // Zero leaves no room for the null, and an odd size cannot hold whole UTF-16 units.
    if (cbData == 0 || cbData % 2 != 0 || cbData > MaxDataSize)
        return std::nullopt;
    return cbData;
}

std::optional<QString> decode(const QByteArray &record)
{
    const std::optional<quint32> cbData = dataSize(record);
    if (!cbData || quint32(record.size() - HeaderSize) != *cbData)
        return std::nullopt;
    const char *data = record.constData() + HeaderSize;
    const qsizetype characters = *cbData / 2;
    QString text;
    // dataSize has already refused zero, so characters is at least 1 and this reserve is never
    // negative.
    text.reserve(characters - 1);
    for (qsizetype i = 0; i < characters; ++i) {
        const char16_t c = qFromLittleEndian<quint16>(data + 2 * i);
        // The first null ends the text and any bytes after it are ignored: units "a","b",0,"x",0
        // decode to "ab".
        if (c == 0)
            return text;
        text.append(QChar(c));
    }
    return std::nullopt; // no terminating null within cbData
}

} // namespace HandOffRecord
