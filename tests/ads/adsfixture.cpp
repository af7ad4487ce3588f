/*
 * Shared helpers for the advertisement tests. They build picture bytes in several formats, append
 * advertisement rows to a local Table and format Persian solar dates. AdsTest gives each test a
 * fresh home and an empty event log. AdsServerTest also starts a real varnock-recordd child on
 * SQLite or PostgreSQL, then adds ads through its admin tool, reads the server's day the way the
 * program does and reads back records.
 */
#include "adsfixture.h"

#include "catalogsim.h"
#include "foundation/eventlog.h"
#include "foundation/table.h"
#include "net/espoobject.h"
#include "net/servertime.h"
#include "recorddchild.h"

#include <QBuffer>
#include <QCalendar>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

// A 1 x 1 GIF (Qt writes no GIF): the one pixel is red.
const unsigned char kRedGif[]
    = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
       0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00,
       0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

} // namespace

// "gif" returns the fixed embedded bytes whatever `size` and `color` are, so callers must expect 1
// x 1. "webp" comes from the catalogsim encoder, which takes only the size. Other formats go
// through QImageWriter; a failed write is a non-fatal expectation and gives back whatever reached
// the buffer.
QByteArray testPicture(const QByteArray &format, const QSize &size, const QColor &color)
{
    if (format == "gif")
        return QByteArray(reinterpret_cast<const char *>(kRedGif), sizeof kRedGif);
    if (format == "webp")
        return catalogsim::encodeTestWebP(size.width(), size.height());
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format.constData();
    return buffer.data();
}

// The hint defaults to "hint " plus the id, e.g. id "p1" gives "hint p1". An empty `image` leaves
// the field unset. ASSERT_TRUE in a void helper ends only this helper, so the calling test goes
// on.
void appendAd(Table *table, const QString &id, const QString &adType, int priority,
              const QString &link, const QByteArray &image, const QString &hint)
{
    table->append();
    table->setValue(QStringLiteral("active"), true);
    table->setValue(QStringLiteral("adType"), adType);
    table->setValue(QStringLiteral("hint"), hint.isEmpty() ? QStringLiteral("hint ") + id : hint);
    table->setValue(QStringLiteral("link"), link);
    table->setValue(QStringLiteral("id"), id);
    table->setValue(QStringLiteral("priority"), priority);
    if (!image.isEmpty())
        table->setValue(QStringLiteral("image"), image);
    ASSERT_TRUE(table->post());
}

// Shifts `base` by `days`, converts it with the Jalali calendar and pads month and day to two
// digits. Month 3, day 7 of year Y gives "Y/03/07"; the year is not padded.
QString solarDate(const QDate &base, int days)
{
    const QCalendar::YearMonthDay ymd
        = QCalendar(QCalendar::System::Jalali).partsFromDate(base.addDays(days));
    return QStringLiteral("%1/%2/%3")
        .arg(ymd.year)
        .arg(ymd.month, 2, 10, QLatin1Char('0'))
        .arg(ymd.day, 2, 10, QLatin1Char('0'));
}

// An empty log file in the home's data folder, then a reset, so EventLog::lines holds only this
// test's entries.
void AdsTest::SetUp()
{
    ASSERT_TRUE(m_home.writeFile(QStringLiteral("data/log.txt"), QByteArray()));
    EventLog::resetForTests();
}

QStringList AdsTest::logLinesWith(const QString &needle)
{
    return EventLog::lines().filter(needle);
}

// A skip in SetUp keeps the test body from running. The PostgreSQL parameter needs
// VARNOCK_TEST_PG; otherwise a SQLite file in the temporary home gives each test its own database.
void AdsServerTest::SetUp()
{
    AdsTest::SetUp();
    if (!QFile::exists(QStringLiteral(VARNOCK_BIN_DIR "/varnock-recordd")))
        GTEST_SKIP() << "varnock-recordd is not built";
    m_server = std::make_unique<RecorddChild>();
    if (QLatin1String(GetParam()) == QLatin1String("PostgreSQL")) {
        const QString db = qEnvironmentVariable("VARNOCK_TEST_PG");
        if (db.isEmpty())
            GTEST_SKIP() << "VARNOCK_TEST_PG is not set";
        m_server->setDatabase(db);
    } else {
        m_server->setDatabase(QStringLiteral("sqlite:")
                              + m_home.filePath(QStringLiteral("records.db")));
    }
    QString error;
    ASSERT_TRUE(m_server->start(QStringLiteral(VARNOCK_BIN_DIR), &error)) << qPrintable(error);
}

// Clears the fetched server time first, so the next test cannot reuse a stale day, and then ends
// the child server.
void AdsServerTest::TearDown()
{
    SetServerTimeText(QString());
    m_server.reset();
}

// The temporary folder lives until return, after the admin tool has read the file. On failure the
// tool's output goes into the message.
void AdsServerTest::addAd(const QByteArray &image, const QStringList &args)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("banner.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(image) == image.size());
    file.close();
    QString output;
    ASSERT_TRUE(m_server->admin(
        QStringLiteral(VARNOCK_BIN_DIR),
        QStringList {QStringLiteral("add-ad"), QStringLiteral("--image"), path} + args, &output))
        << qPrintable(output);
}

// Waits up to 10 s for the time thread, then parses the first 19 characters, e.g. "2024-08-31
// 13:11:50" gives 2024-08-31. A failed parse returns an invalid date after a non-fatal failure.
QDate AdsServerTest::serverDay()
{
    TGetTimeThread::start();
    EXPECT_TRUE(TGetTimeThread::waitForAll(10000));
    const QDateTime tehran
        = QDateTime::fromString(ServerTimeText().left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_TRUE(tehran.isValid()) << qPrintable(ServerTimeText());
    return tehran.date();
}

// The admin scope object stays alive for the whole query. At most 200 records are read. The JSON
// is dumped to text and reparsed for Qt, and a failed request gives an empty array.
QJsonArray AdsServerTest::records(const QString &entity)
{
    const auto admin = RecorddChild::asAdmin();
    TEspoObject espo(entity);
    espo.SetMaxRecord(200);
    if (!espo.Filter() || !espo.GetData())
        return QJsonArray();
    const std::string text = espo.GetData()->dump();
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).array();
}
