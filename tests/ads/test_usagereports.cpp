/*
 * Checks that ReportTimeStamp gives the UTC instant whatever zone the machine is in. Against a
 * real record server, it checks that the start report and the click report each arrive once, with
 * the product or ad id, local IP, computer name and a UTC send time.
 */
#include "adsfixture.h"

#include "ads/usagereports.h"
#include "platform/machinefacts.h"
#include "recorddchild.h"

#include <QJsonObject>
#include <QMap>
#include <QScopeGuard>
#include <QTimeZone>

#include <ctime>

using namespace Qt::StringLiterals;

// The machine's zone changes the local clock, not the instant reported.
TEST(ReportTimeStampTest, IsTheSameUtcInstantOnAUtcAndATehranMachine)
{
    // A null value means TZ was unset. The guard restores it either way and calls tzset, so later
    // tests see the machine's own zone.
    const QByteArray before = qgetenv("TZ");
    const auto restore = qScopeGuard([&before]() {
        before.isNull() ? qunsetenv("TZ") : qputenv("TZ", before);
        tzset();
    });
    QMap<QByteArray, QString> stamps;
    QMap<QByteArray, int> offsets;
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    for (const QByteArray &zone : {QByteArray("UTC"), QByteArray("Asia/Tehran")}) {
        qputenv("TZ", zone);
        tzset();
        stamps[zone] = ReportTimeStamp();
        offsets[zone] = QDateTime::currentDateTime().offsetFromUtc();
        // A moment given in local time is reported as its UTC instant too.
        EXPECT_EQ(ReportTimeStamp(utc.toLocalTime()), ReportTimeStamp(utc)) << zone.constData();
    }
    // If both zones gave the same offset the comparison proves nothing, so the test stops here.
    ASSERT_NE(offsets["UTC"], offsets["Asia/Tehran"]) << "the zone did not change the local clock";
    const QDateTime a = QDateTime::fromString(stamps["UTC"], QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QDateTime b
        = QDateTime::fromString(stamps["Asia/Tehran"], QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Both stamps taken in the loop must be within 2 s of each other, and within 2 s of the UTC
    // time captured before the loop.
    EXPECT_LE(qAbs(a.secsTo(b)), 2) << qPrintable(stamps["UTC"] + u" / "_s + stamps["Asia/Tehran"]);
    EXPECT_LE(qAbs(a.secsTo(QDateTime(utc.date(), utc.time()))), 2);
    // A fixed UTC moment must be formatted exactly, with no zone shift.
    EXPECT_EQ(ReportTimeStamp(QDateTime(QDate(2024, 8, 31), QTime(9, 41, 50), Qt::UTC)),
              QStringLiteral("2024-08-31 09:41:50"));
}

namespace {

class UsageReportsTest : public AdsServerTest
{
protected:
    // The product id the start report must carry in cProductId.
    ScopedEnv product {"VARNOCK_PRODUCT_ID", QStringLiteral("0123456789abcdef0")};
};

} // namespace

TEST_P(UsageReportsTest, StartAndClickRecordsArriveWithTheirFields)
{
    ExecuteProduct();
    ClickAd(QStringLiteral("a1b2c3d4e5f6a7b8c"));
    // Both reports are sent on worker threads; waiting up to 30 s makes sure they reached the
    // server before its records are read.
    ASSERT_TRUE(TReportThread::waitForAll(30000));

    struct Case
    {
        const char *entity;
        const char *subjectField;
        const char *subject;
    };
    const Case cases[] = {
        {"CExecuteProduct", "cProductId", "0123456789abcdef0"},
        {"CAdvertisingClick", "cAdvertisingId", "a1b2c3d4e5f6a7b8c"},
    };
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    for (const Case &c : cases) {
        const QJsonArray list = records(QLatin1String(c.entity));
        ASSERT_EQ(list.size(), 1) << c.entity;
        const QJsonObject r = list.at(0).toObject();
        EXPECT_EQ(r.value(QLatin1String(c.subjectField)).toString(), QLatin1String(c.subject));
        EXPECT_EQ(r.value(QStringLiteral("ip")).toString(), GetLocalIp());
        EXPECT_EQ(r.value(QStringLiteral("computerName")).toString(), GetComputerName());
        const QString date = r.value(QStringLiteral("date")).toString();
        EXPECT_TRUE(stamp.match(date).hasMatch()) << qPrintable(date);
        // The UTC time of sending, give or take the test's run time.
        QDateTime sent = QDateTime::fromString(date, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The stored date has no zone, so it is read as UTC and must lie within 120 s of now.
        sent.setTimeZone(QTimeZone::utc());
        EXPECT_LE(qAbs(sent.secsTo(QDateTime::currentDateTimeUtc())), 120) << qPrintable(date);
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, UsageReportsTest, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto &info) { return std::string(info.param); });
