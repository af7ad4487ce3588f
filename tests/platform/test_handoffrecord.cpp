/*
 * Tests the hand-off byte layout: a 12-byte header of an 8-byte dwData and a 4-byte little-endian
 * cbData, then UTF-16LE text ending in a null. rawRecord builds headers by hand, so decode is also
 * tested on records that encode never writes. Malformed records decode to an empty optional.
 */
#include "platform/handoffrecord.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include "printers.h"

namespace {

// A record built by hand, independent of encode(): header with the given
// cbData, followed by `body` as raw bytes.
QByteArray rawRecord(quint32 cbData, const QByteArray &body)
{
    QByteArray record(HandOffRecord::HeaderSize, '\0');
    // dwData is nonzero on purpose, to show that decode does not read it.
    qToLittleEndian<quint64>(0x1234, record.data()); // dwData is ignored
    qToLittleEndian<quint32>(cbData, record.data() + 8);
    return record + body;
}

QByteArray utf16(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        // Low byte first, which is UTF-16LE. Characters outside the BMP are already two surrogate
        // units in QString.
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

} // namespace

TEST(HandOffRecord, EncodesTheCopyDataLayout)
{
    const QByteArray record = HandOffRecord::encode(QStringLiteral("C:\\g"));
    // dwData 0, cbData (4 + 1) * 2 = 10, then UTF-16LE with the null.
    const QByteArray expected
        = QByteArray("\0\0\0\0\0\0\0\0\x0a\0\0\0", 12) + QByteArray("C\0:\0\\\0g\0\0\0", 10);
    EXPECT_EQ(record, expected);
    // An empty folder still carries its null: cbData is 2, for 14 bytes in total.
    EXPECT_EQ(HandOffRecord::encode(QString()), QByteArray("\0\0\0\0\0\0\0\0\x02\0\0\0\0\0", 14));
}

TEST(HandOffRecord, RoundTripsAnyFolderText)
{
    const QString folders[] = {
        QString(),
        QStringLiteral("/games/PS4 Games/Fixes"),
        QStringLiteral("/a \"quoted\" 'name' $HOME `x` %1"),
        QString::fromUtf8("/بازی‌ها/پلی استیشن/游戏"),
        QString::fromUtf8("/emoji \xF0\x9F\x8E\xAE pad"), // a surrogate pair
    };
    for (const QString &folder : folders) {
        const std::optional<QString> decoded = HandOffRecord::decode(HandOffRecord::encode(folder));
        ASSERT_TRUE(decoded) << folder.toStdString();
        EXPECT_EQ(*decoded, folder);
    }
}

TEST(HandOffRecord, RefusesMalformedRecords)
{
    const QByteArray ab = utf16(QStringLiteral("ab"));
    const QByteArray abNull = ab + QByteArray(2, '\0');
    struct Case
    {
        const char *name;
        QByteArray record;
    };
    // Each case breaks a valid record (rawRecord(6, abNull), "ab" plus a null) in exactly one way.
    const Case cases[] = {
        {"shorter than the header", rawRecord(6, abNull).left(10)},
        {"body shorter than cbData", rawRecord(8, abNull).left(HandOffRecord::HeaderSize + 4)},
        {"body longer than cbData", rawRecord(6, abNull + QByteArray(2, 'x'))},
        {"cbData zero", rawRecord(0, QByteArray())},
        {"cbData odd", rawRecord(5, abNull.left(5))},
        {"cbData above the maximum",
         rawRecord(HandOffRecord::MaxDataSize + 2,
                   QByteArray(HandOffRecord::MaxDataSize + 2, '\0'))},
        {"no terminating null", rawRecord(4, ab)},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(HandOffRecord::decode(c.record)) << c.name;
}

TEST(HandOffRecord, TextEndsAtTheFirstNullWithinCbData)
{
    // "ab\0cd\0": the text is "ab", the rest is not looked at.
    const QByteArray body = utf16(QStringLiteral("ab")) + QByteArray(2, '\0')
        + utf16(QStringLiteral("cd")) + QByteArray(2, '\0');
    EXPECT_EQ(HandOffRecord::decode(rawRecord(quint32(body.size()), body)), QStringLiteral("ab"));
    // The largest record allowed still decodes.
    const QString longest(int(HandOffRecord::MaxDataSize / 2 - 1), QLatin1Char('x'));
    EXPECT_EQ(HandOffRecord::decode(HandOffRecord::encode(longest)), longest);
}

TEST(HandOffRecord, HeaderAnnouncesOnlySaneSizes)
{
    EXPECT_EQ(HandOffRecord::dataSize(rawRecord(2, QByteArray())), 2u);
    EXPECT_EQ(HandOffRecord::dataSize(rawRecord(HandOffRecord::MaxDataSize, QByteArray())),
              HandOffRecord::MaxDataSize);
    // 0xfffffffe is even but above the maximum, so the header alone is enough to refuse it.
    EXPECT_FALSE(HandOffRecord::dataSize(rawRecord(0xfffffffe, QByteArray())));
    // Eleven bytes fall one short of the cbData field.
    EXPECT_FALSE(HandOffRecord::dataSize(rawRecord(2, QByteArray()).left(11)));
}
