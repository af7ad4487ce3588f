/*
 * Tests the cached server time and the date record built from it. A known server text is cut in
 * place and combined with the local clock's time of day. An unknown text makes GetCurrentDate fall
 * back to the local date and start a worker that asks a fake HTTP server for the date. The fixture
 * points the record-server address at that server and serves a JSON body that can be changed under
 * a lock. It clears the cached text before each test and after waiting for the workers, so no
 * worker writes into the next test.
 */
#include "fakehttp.h"
#include "net/servertime.h"
#include "nettestutil.h"

#include <QMutex>
#include <QMutexLocker>
#include <QProcess>

namespace {

using Reply = FakeHttpServer::Reply;

// How long a test waits for the date workers. One request takes milliseconds;
// under ThreadSanitizer a process's first (suppressed) report starts the
// symbolizer, which on two loaded cores has held a worker past 10 s.
constexpr int kWorkerWaitMs = 60000;

class ServerTimeTest : public NetTest
{
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        SetServerTimeText(QString());
        // The handler runs off the test thread, so it reads m_today under the same lock that
        // answerToday takes.
        m_server.on("/api/v1/utils/today", [this](const FakeHttpServer::Request &) {
            QMutexLocker locker(&m_lock);
            return Reply::json(m_today);
        });
    }
    void TearDown() override
    {
        // Waits for the workers before clearing; otherwise a late worker could store its answer
        // after the clear.
        TGetTimeThread::waitForAll();
        SetServerTimeText(QString());
    }

    void answerToday(const QByteArray &json)
    {
        QMutexLocker locker(&m_lock);
        m_today = json;
    }
    int todayRequests() const
    {
        int n = 0;
        // Adding a bool counts each matching path as 1, so only date requests are counted among
        // everything the fake server recorded.
        for (const auto &r : m_server.requests())
            n += r.path == "/api/v1/utils/today";
        return n;
    }

    QMutex m_lock;
    QByteArray m_today = R"({"currentDateTehran":"2024-08-31 14:05:09.123456"})";
    FakeHttpServer m_server;
    // Declared after m_server, and members initialize in declaration order, so the server already
    // has its URL when this guard is built.
    ScopedEnv m_address {"VARNOCK_RECORD_SERVER", m_server.url()};
};

TEST_F(ServerTimeTest, ServerDateWithLocalTimeOfDay)
{
    // A text with milliseconds; the expectations show it is cut to its first 19 characters.
    SetServerTimeText(QStringLiteral("2024-08-31 14:05:09.123"));
    const QTime before = QTime::currentTime();
    const TMyDate d = GetCurrentDate(QStringLiteral("/"));
    const QTime after = QTime::currentTime();

    EXPECT_EQ(ServerTimeText(), QStringLiteral("2024-08-31 14:05:09")) << "cut in place";
    EXPECT_EQ(d.serverDateTime, QStringLiteral("2024-08-31 14:05:09"));
    EXPECT_EQ(d.date, QDate(2024, 8, 31));
    EXPECT_EQ(d.Year, 2024);
    EXPECT_EQ(d.Month, 8);
    EXPECT_EQ(d.Day, 31);
    EXPECT_EQ(d.jalaliDate, QStringLiteral("1403/06/10"));
    // The time of day is the local clock's, not the server's 14:05:09.
    if (before <= after) { // not across midnight
        EXPECT_GE(d.time, before);
        EXPECT_LE(d.time, after);
    }
    EXPECT_EQ(d.Hour, d.time.hour());
    EXPECT_EQ(d.Minute, d.time.minute());
    EXPECT_EQ(d.MilliSecond, d.time.msec());
    EXPECT_EQ(d.dateTime, QDateTime(QDate(2024, 8, 31), d.time));
    // The separator argument changes only the separator of the Persian date.
    EXPECT_EQ(GetCurrentDate(QStringLiteral("-")).jalaliDate, QStringLiteral("1403-06-10"));
    EXPECT_EQ(todayRequests(), 0) << "a known server time starts no worker";
}

TEST_F(ServerTimeTest, PersianSolarDates)
{
    // Dates around the Persian new year plus one older date. Each is set as the server time at
    // 23:59:59, so the Persian date must follow the server's date.
    const struct
    {
        QDate date;
        const char *jalali;
    } cases[] = {{QDate(2025, 3, 20), "1403/12/30"},
                 {QDate(2025, 3, 21), "1404/01/01"},
                 {QDate(2024, 8, 31), "1403/06/10"},
                 {QDate(2024, 3, 20), "1403/01/01"},
                 {QDate(2000, 1, 1), "1378/10/11"}};
    for (const auto &c : cases) {
        SetServerTimeText(c.date.toString(QStringLiteral("yyyy-MM-dd"))
                          + QStringLiteral(" 23:59:59"));
        EXPECT_EQ(GetCurrentDate(QStringLiteral("/")).jalaliDate, QString::fromLatin1(c.jalali))
            << qPrintable(c.date.toString(Qt::ISODate));
    }
}

TEST_F(ServerTimeTest, UnknownTimeUsesLocalClockAndFetchesTheServers)
{
    const QDate today = QDate::currentDate();
    // With no server text the date comes from the local clock, and the call also starts a worker.
    // The date check is skipped if midnight passed in between.
    const TMyDate d = GetCurrentDate(QStringLiteral("/"));
    EXPECT_TRUE(d.serverDateTime.isEmpty());
    if (QDate::currentDate() == today) {
        EXPECT_EQ(d.date, today);
    }

    ASSERT_TRUE(TGetTimeThread::waitForAll(kWorkerWaitMs));
    // The worker stores the whole answer, fraction included; only GetCurrentDate cuts it.
    EXPECT_EQ(ServerTimeText(), QStringLiteral("2024-08-31 14:05:09.123456"));
    const FakeHttpServer::Request req = m_server.lastRequest();
    EXPECT_EQ(req.method, "GET");
    EXPECT_FALSE(req.headers.contains("x-api-key")) << "the date service is asked without key";

    // Once the worker has finished, the next call uses the server date, and with the text known it
    // sends no second request.
    EXPECT_EQ(GetCurrentDate(QStringLiteral("/")).date, QDate(2024, 8, 31));
    EXPECT_EQ(todayRequests(), 1);
}

TEST_F(ServerTimeTest, AnswerWithoutTheDateKeepsAskingOnEveryCall)
{
    // An answer without the date key leaves the text empty, so each of the three calls below
    // starts its own request.
    answerToday(R"({"status":"404","error":"Not Found"})");
    GetCurrentDate(QStringLiteral("/"));
    ASSERT_TRUE(TGetTimeThread::waitForAll(kWorkerWaitMs));
    EXPECT_TRUE(ServerTimeText().isEmpty());
    GetCurrentDate(QStringLiteral("/"));
    GetCurrentDate(QStringLiteral("/"));
    ASSERT_TRUE(TGetTimeThread::waitForAll(kWorkerWaitMs));
    EXPECT_EQ(todayRequests(), 3);
}

TEST_F(ServerTimeTest, UnparsableServerTimeFallsBackToLocalClock)
{
    SetServerTimeText(QStringLiteral("yesterday at noon, roughly"));
    const QDate today = QDate::currentDate();
    const TMyDate d = GetCurrentDate(QStringLiteral("/"));
    // Unreadable text is still cut to its first 19 characters and reported. The date falls back to
    // the local clock, and no worker starts.
    EXPECT_EQ(d.serverDateTime, QStringLiteral("yesterday at noon, "));
    if (QDate::currentDate() == today) {
        EXPECT_EQ(d.date, today);
    }
    EXPECT_EQ(todayRequests(), 0);
}

TEST_F(ServerTimeTest, ManyCallersAtOnceAreSafe)
{
    // Workers write the text while callers read and cut it.
    std::vector<std::thread> callers;
    callers.reserve(8);
    // 8 threads of 50 calls each, 400 calls in all, while the first calls start workers that write
    // the text.
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([] {
            for (int k = 0; k < 50; ++k)
                GetCurrentDate(QStringLiteral("/"));
        });
    for (auto &t : callers)
        t.join();
    ASSERT_TRUE(TGetTimeThread::waitForAll(kWorkerWaitMs));
    // At the end the text is known and cut, whichever worker stored it.
    EXPECT_EQ(GetCurrentDate(QStringLiteral("/")).serverDateTime,
              QStringLiteral("2024-08-31 14:05:09"));
}

TEST(ServerTimeExit, ProcessEndsPromptlyAndCleanlyWhileWorkersWaitForTheServer)
{
    FakeHttpServer server;
    server.setDefault([](const FakeHttpServer::Request &) {
        Reply r = Reply::json(R"({"currentDateTehran":"2024-08-31 14:05:09"})");
        r.delayMs = 25000; // far longer than the process lives
        return r;
    });
    // The probe runs as a separate process, so its exit can be watched. It gets the fake server's
    // address and its own home through the environment.
    TempAppHome home;
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VARNOCK_RECORD_SERVER"), server.url());
    env.insert(QStringLiteral("VARNOCK_HOME"), home.path());
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(VARNOCK_BIN_DIR "/net_exit_probe"), {});
    ASSERT_TRUE(probe.waitForStarted());
    // A hang guard, not a speed target: the worker must not keep the process alive.
    ASSERT_TRUE(probe.waitForFinished(15000)) << "the process waited for its worker";
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().constData();
    EXPECT_GE(server.requestCount(), 2) << "both workers were under way";
}

} // namespace
