#include "adsfixture.h"

#include "ads/usagereports.h"
#include "platform/machinefacts.h"
#include "recorddchild.h"

#include <QJsonObject>

TEST(ReportTimeStampTest, IsTheMomentThreeAndAHalfHoursEarlier)
{
    const std::pair<QDateTime, const char *> cases[] = {
        {QDateTime(QDate(2024, 8, 31), QTime(14, 5, 9)), "2024-08-31 10:35:09"},
        {QDateTime(QDate(2024, 8, 31), QTime(2, 0, 0)), "2024-08-30 22:30:00"},
        {QDateTime(QDate(2025, 1, 1), QTime(3, 29, 59)), "2024-12-31 23:59:59"},
    };
    for (const auto &[moment, stamp] : cases) {
        TMyDate date;
        date.dateTime = moment;
        EXPECT_EQ(ReportTimeStamp(date), QLatin1String(stamp));
    }
}

namespace {

class UsageReportsTest : public AdsServerTest
{
protected:
    ScopedEnv product {"VARNOCK_PRODUCT_ID", QStringLiteral("0123456789abcdef0")};
};

} // namespace

TEST_P(UsageReportsTest, StartAndClickRecordsArriveWithTheirFields)
{
    ExecuteProduct();
    ClickAd(QStringLiteral("a1b2c3d4e5f6a7b8c"));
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
        // The local time of day on the local or the server's (Tehran) date, minus
        // 3 h 30 min, give or take the test's run time.
        const QDateTime sent = QDateTime::fromString(date, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QDateTime now = QDateTime::currentDateTime();
        const QDate tehranDay = QDateTime::currentDateTimeUtc().addSecs(12600).date();
        const qint64 off
            = qMin(qAbs(sent.secsTo(now.addSecs(-12600))),
                   qAbs(sent.secsTo(QDateTime(tehranDay, now.time()).addSecs(-12600))));
        EXPECT_LE(off, 120) << qPrintable(date);
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, UsageReportsTest, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto &info) { return std::string(info.param); });
