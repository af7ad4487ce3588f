// What an operator runs the server with: the health check, the metrics, the access log's
// reopening for logrotate.

#include "serverharness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace recordd;

namespace {

// The samples of a Prometheus text exposition, keyed by name and labels as written
// (`name{a="b"}`); a line that breaks the format fails the test.
std::map<std::string, double> parsePrometheus(const std::string &text)
{
    static const QRegularExpression help(QStringLiteral("^# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) .+$"));
    static const QRegularExpression type(
        QStringLiteral("^# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram)$"));
    static const QRegularExpression sample(QStringLiteral(
        R"(^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{[a-zA-Z_][a-zA-Z0-9_]*="[^"\\]*")"
        R"((,[a-zA-Z_][a-zA-Z0-9_]*="[^"\\]*")*\})? (-?[0-9.eE+-]+|\+Inf|-Inf|NaN)$)"));
    std::map<std::string, std::string> types;
    std::map<std::string, double> samples;
    EXPECT_TRUE(!text.empty() && text.back() == '\n') << "the last line ends too";
    for (const QString &line : QString::fromStdString(text).split(QLatin1Char('\n'))) {
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("# HELP"))) {
            EXPECT_TRUE(help.match(line).hasMatch()) << line.toStdString();
            continue;
        }
        if (const auto m = type.match(line); m.hasMatch()) {
            EXPECT_EQ(types.count(m.captured(1).toStdString()), 0u) << "TYPE once per family";
            types[m.captured(1).toStdString()] = m.captured(2).toStdString();
            continue;
        }
        const auto m = sample.match(line);
        EXPECT_TRUE(m.hasMatch()) << "not a sample: " << line.toStdString();
        if (!m.hasMatch())
            continue;
        std::string family = m.captured(1).toStdString();
        for (const char *suffix : {"_bucket", "_sum", "_count"}) {
            const std::string s = suffix;
            if (!types.count(family) && family.size() > s.size()
                && family.compare(family.size() - s.size(), s.size(), s) == 0)
                family.resize(family.size() - s.size());
        }
        EXPECT_EQ(types.count(family), 1u) << "a TYPE comes before " << line.toStdString();
        const std::string key = line.left(line.lastIndexOf(QLatin1Char(' '))).toStdString();
        EXPECT_EQ(samples.count(key), 0u) << "one sample per series: " << key;
        const QString value = m.captured(m.lastCapturedIndex());
        samples[key] = value == QLatin1String("+Inf") ? INFINITY : value.toDouble();
    }
    return samples;
}

double valueOr0(const std::map<std::string, double> &samples, const std::string &key)
{
    const auto it = samples.find(key);
    return it == samples.end() ? 0 : it->second;
}

std::map<std::string, double> scrape(const TestServer &server, int expectStatus = 200,
                                     const httplib::Headers &headers = {})
{
    auto r = server.clientWithKey({})->Get("/metrics", headers);
    EXPECT_TRUE(r);
    if (!r)
        return {};
    EXPECT_EQ(r->status, expectStatus) << r->body;
    if (r->status != 200)
        return {};
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    return parsePrometheus(r->body);
}

class OperationsTest : public RecordServerTest
{
};

} // namespace

TEST_P(OperationsTest, HealthAnswersWithoutKeyWhileTheDatabaseAnswers)
{
    auto r = server->clientWithKey({})->Get("/healthz");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(parseOrNull(r->body)["status"], "ok");
    r = server->clientWithKey({})->Head("/healthz");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    r = server->clientWithKey({})->Post("/healthz", "", "text/plain");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 405);
}

// A SQLite file moved or deleted under the server leaves it writing to a file nobody will ever
// open again: the check says so, and recovers when the file is back.
TEST(Health, GoneSqliteFileIsUnavailableUntilItIsBack)
{
    TestDatabase db(DbKind::Sqlite);
    ASSERT_TRUE(db.ok());
    TestServer server(db);
    const QString file = db.dir().filePath(QStringLiteral("records.sqlite"));
    const QString away = db.dir().filePath(QStringLiteral("elsewhere.sqlite"));
    const auto status = [&] {
        auto r = server.clientWithKey({})->Get("/healthz");
        return r ? r->status : -1;
    };
    EXPECT_EQ(status(), 200);
    ASSERT_TRUE(QFile::rename(file, away));
    EXPECT_EQ(status(), 503);
    ASSERT_TRUE(QFile::rename(away, file));
    EXPECT_EQ(status(), 200);
}

TEST_P(OperationsTest, MetricsAreValidPrometheusTextAndCountRequests)
{
    const std::string versions = R"(varnock_recordd_requests_total{entity="CVersion",)"
                                 R"(method="GET",status="200"})";
    const std::string unknown = R"(varnock_recordd_requests_total{entity="other",)"
                                R"(method="GET",status="404"})";
    const auto before = scrape(*server);
    int status = 0;
    server->get("/api/v1/CVersion", &status);
    EXPECT_EQ(status, 200);
    server->get("/api/v1/NoSuchEntity", &status);
    EXPECT_EQ(status, 404);
    const auto after = scrape(*server);

    EXPECT_EQ(valueOr0(after, versions), valueOr0(before, versions) + 1);
    EXPECT_EQ(valueOr0(after, unknown), valueOr0(before, unknown) + 1);
    // The histogram is cumulative and ends in +Inf, equal to the count.
    double last = 0;
    for (const double le : Metrics::kBuckets) {
        char key[96];
        std::snprintf(key, sizeof key, "varnock_recordd_request_duration_seconds_bucket{le=\"%g\"}",
                      le);
        ASSERT_TRUE(after.count(key)) << key;
        EXPECT_GE(after.at(key), last) << key;
        last = after.at(key);
    }
    const double all = after.at(R"(varnock_recordd_request_duration_seconds_bucket{le="+Inf"})");
    EXPECT_GE(all, last);
    EXPECT_EQ(all, after.at("varnock_recordd_request_duration_seconds_count"));
    EXPECT_GE(all, 3) << "the first scrape and both requests";
    EXPECT_GE(after.at("varnock_recordd_open_connections"), 1) << "this scrape's own";
    EXPECT_GE(after.at(R"(varnock_recordd_db_connections{state="open"})"), 1);
    EXPECT_GE(after.at(R"(varnock_recordd_db_connections{state="limit"})"),
              after.at(R"(varnock_recordd_db_connections{state="open"})"));
    for (const char *counter : {"varnock_recordd_slow_clients_refused_total",
                                R"(varnock_recordd_rate_limited_total{kind="write"})"})
        EXPECT_TRUE(after.count(counter)) << counter;
}

// Behind a trusted proxy the client's own address decides: a remote client needs the admin key.
TEST(Metrics, RemoteClientsNeedTheAdminKey)
{
    TestDatabase db(DbKind::Sqlite);
    ASSERT_TRUE(db.ok());
    ServerOptions o = TestServer::defaultOptions();
    o.trustedProxies = {"127.0.0.1"};
    TestServer server(db, o);
    const httplib::Headers remote {{"X-Forwarded-For", "203.0.113.9"}};
    scrape(server, 403, remote);
    httplib::Headers withClientKey = remote;
    withClientKey.emplace("x-api-key", TestServer::kKey);
    scrape(server, 403, withClientKey);
    httplib::Headers withAdminKey = remote;
    withAdminKey.emplace("x-api-key", TestServer::kAdminKey);
    EXPECT_FALSE(scrape(server, 200, withAdminKey).empty());
    EXPECT_FALSE(scrape(server, 200, {{"X-Forwarded-For", "::1"}}).empty()) << "a local client";
}

// logrotate moves the log away and sends SIGHUP: the next line lands in a new file at the
// configured path, and what was written before stays in the moved one.
TEST(RecordServerBinary, HangupReopensTheAccessLog)
{
    TestDatabase db(DbKind::Sqlite);
    ASSERT_TRUE(db.ok());
    const QString log = db.dir().filePath(QStringLiteral("access.log"));
    const QString rotated = log + QStringLiteral(".1");
    ServerProcess server;
    QString error;
    ASSERT_TRUE(server.start(
        db.commandLineArgs() + QStringList {QStringLiteral("--access-log"), log}, &error))
        << error.toStdString();
    const auto contains = [](const QString &path, const char *text) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(text);
    };
    // The writer flushes within a fifth of a second; wait well beyond that on a loaded machine.
    const auto waitFor = [&](const QString &path, const char *text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!contains(path, text) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return contains(path, text);
    };

    ASSERT_TRUE(server.client(TestServer::kKey)->Get("/api/v1/CVersion?before=rotation"));
    ASSERT_TRUE(waitFor(log, "before=rotation"));
    ASSERT_TRUE(QFile::rename(log, rotated));
    ASSERT_EQ(::kill(pid_t(server.processId()), SIGHUP), 0);
    // The reopening happens on the server's own time: a line sent just after the signal may
    // still reach the old file, so ask until one reaches the new one.
    for (int n = 1; n <= 50 && !contains(log, "after=rotation"); ++n) {
        const std::string mark = "after=rotation&n=" + std::to_string(n);
        ASSERT_TRUE(server.client(TestServer::kKey)->Get(("/api/v1/CVersion?" + mark).c_str()));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!contains(log, mark.c_str()) && !contains(rotated, mark.c_str())
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(contains(log, "after=rotation"));
    EXPECT_FALSE(contains(log, "before=rotation"));
    EXPECT_TRUE(contains(rotated, "before=rotation"));
    // SIGHUP did not stop it.
    auto r = server.client(TestServer::kKey)->Get("/healthz");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

VARNOCK_SERVER_SUITE(OperationsTest);

// A backup taken from another process while the server writes as fast as it can: the copy opens
// as a database of its own and holds every write answered before the backup began, each with
// its own values.
TEST(RecordServerBinary, BackupDuringWritesHoldsEveryAnsweredRow)
{
    TestDatabase db(DbKind::Sqlite);
    ASSERT_TRUE(db.ok());
    ServerProcess server;
    QString error;
    // Usage reports share the per-address write limit; these six writers stand
    // for many installations.
    ASSERT_TRUE(
        server.start(db.commandLineArgs()
                         + QStringList {QStringLiteral("--access-log"), QStringLiteral("off"),
                                        QStringLiteral("--write-rate"), QStringLiteral("0")},
                     &error))
        << error.toStdString();

    std::atomic<bool> stop {false};
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> answered; // id, cProductId
    std::vector<std::thread> writers;
    for (int w = 0; w < 6; ++w) {
        writers.emplace_back([&, w] {
            auto cli = server.client(TestServer::kKey);
            cli->set_keep_alive(true);
            for (int i = 0; !stop; ++i) {
                const std::string product = "w" + std::to_string(w) + '-' + std::to_string(i);
                auto r = cli->Post("/api/v1/CExecuteProduct",
                                   R"({"cProductId":")" + product
                                       + R"(","date":"2024-08-31 10:00:00"})",
                                   "application/json");
                if (!r || r->status != 200)
                    continue;
                std::lock_guard<std::mutex> lock(mutex);
                answered.emplace_back(parseOrNull(r->body).value("id", ""), product);
            }
        });
    }
    const auto answeredCount = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return answered.size();
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answeredCount() < 300 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::pair<std::string, std::string>> before;
    {
        std::lock_guard<std::mutex> lock(mutex);
        before = answered;
    }
    const QString copy = db.dir().filePath(QStringLiteral("backup/copy.sqlite"));
    QDir().mkpath(QFileInfo(copy).absolutePath());
    QProcess backup;
    backup.start(QStringLiteral(VARNOCK_BIN_DIR "/varnock-recordd"),
                 QStringList {QStringLiteral("backup")} + db.commandLineArgs()
                     + QStringList {copy});
    ASSERT_TRUE(backup.waitForFinished(60000));
    // The writers are answered again once the backup has its copy (a quick
    // backup may end before the next write is answered, so this waits).
    const auto resumed = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answeredCount() <= before.size() && std::chrono::steady_clock::now() < resumed)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const size_t afterBackup = answeredCount();
    stop = true;
    for (auto &t : writers)
        t.join();
    EXPECT_EQ(backup.exitCode(), 0) << backup.readAllStandardError().constData();
    EXPECT_TRUE(backup.readAllStandardOutput().contains("backed up"));
    ASSERT_GE(before.size(), 100u) << "too few writes before the backup to tell anything";
    EXPECT_GT(afterBackup, before.size()) << "the server went on writing";
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral("-wal"))) << "one self-contained file";
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral(".partial")));

    QString openError;
    auto config = DbConfig::parse(QStringLiteral("sqlite:") + copy, &openError);
    ASSERT_TRUE(config);
    config->connections = 1;
    auto restored
        = Backend::open(*config, db.dir().filePath(QStringLiteral("restored-files")), &openError);
    ASSERT_TRUE(restored) << openError.toStdString();
    const EntityDef &reports = *findEntity("CExecuteProduct");
    int missing = 0;
    for (const auto &[id, product] : before) {
        const StoreResult r = restored->records->get(reports, QString::fromStdString(id));
        if (r.status != StoreStatus::Ok || r.value["cProductId"] != product)
            ++missing;
    }
    EXPECT_EQ(missing, 0) << "of " << before.size() << " writes answered before the backup";
}
