/*
 * Builds the fixtures for server tests. Each test gets a private database: a SQLite file in a
 * temporary folder, or a random schema in the PostgreSQL named by VARNOCK_TEST_PG. On top of it
 * runs either an in-process ApiServer on its own thread or a child varnock-recordd process given
 * matching arguments. TestServer holds a reference to the TestDatabase and uses its stores, so the
 * database must outlive the server; RecordServerTest declares and creates them in that order.
 * Requests go through httplib clients that send an x-api-key header, and replies are parsed into
 * JSON, or null when absent or malformed.
 */
#include "serverharness.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <chrono>

using namespace recordd;

std::string dbKindName(DbKind kind)
{
    return kind == DbKind::Sqlite ? "Sqlite" : "Postgres";
}

bool TestDatabase::available(DbKind kind)
{
    // SQLite is always available; PostgreSQL only when VARNOCK_TEST_PG is non-empty.
    return kind == DbKind::Sqlite || !qEnvironmentVariableIsEmpty("VARNOCK_TEST_PG");
}

TestDatabase::TestDatabase(DbKind kind, int connections)
{
    const QString url = kind == DbKind::Sqlite
        ? QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("records.sqlite"))
        : qEnvironmentVariable("VARNOCK_TEST_PG");
    // On a parse failure m_backend stays null, so ok() is false and m_error holds the reason.
    auto cfg = DbConfig::parse(url, &m_error);
    if (!cfg)
        return;
    m_config = *cfg;
    m_config.connections = connections;
    // A random 64-bit value as 16 zero-padded hex digits, e.g. 255 gives t_00000000000000ff, so
    // tests sharing one PostgreSQL database get separate schemas.
    if (kind == DbKind::Postgres)
        m_config.schema = QStringLiteral("t_%1").arg(QRandomGenerator::system()->generate64(), 16,
                                                     16, QLatin1Char('0'));
    m_backend = Backend::open(m_config, m_dir.filePath(QStringLiteral("files")), &m_error);
}

TestDatabase::~TestDatabase()
{
    // Only an opened PostgreSQL backend needs cleanup; SQLite data goes away with the temporary
    // folder.
    if (m_backend && m_config.dialect == Dialect::Postgres) {
        const QString drop
            = QStringLiteral("DROP SCHEMA IF EXISTS \"%1\" CASCADE").arg(m_config.schema);
        m_backend->db->run([&](Session &s) { return s.exec(drop, nullptr); });
    }
}

QStringList TestDatabase::commandLineArgs() const
{
    // A configuration file installed on this machine must not change what a test runs.
    const QStringList hermetic {QStringLiteral("--config"), QStringLiteral("/dev/null")};
    if (m_config.dialect == Dialect::Sqlite)
        return hermetic
            + QStringList {QStringLiteral("--db"), QStringLiteral("sqlite:") + m_config.sqlitePath,
                           QStringLiteral("--data"), m_dir.path()};
    // PostgreSQL passes the raw environment URL plus the schema chosen in the constructor.
    return hermetic
        + QStringList {QStringLiteral("--db"),        qEnvironmentVariable("VARNOCK_TEST_PG"),
                       QStringLiteral("--db-schema"), m_config.schema,
                       QStringLiteral("--data"),      m_dir.path()};
}

const char *const TestServer::kKey = "0123456789abcdef0123456789abcdef";
const char *const TestServer::kAdminKey = "a1d2m3i4n5k6e7y8a1d2m3i4n5k6e7y8";
const char *const TestServer::kImageHost = "https://image.example";

ServerOptions TestServer::defaultOptions()
{
    ServerOptions o;
    // Port 0 lets bind() pick a free port and return it.
    o.port = 0;
    o.apiKey = kKey;
    o.adminKey = kAdminKey;
    o.imageHost = QString::fromLatin1(kImageHost);
    o.threads = 80;
    // Every test reads from one address, far faster than a client does.
    o.readRate = 0;
    return o;
}

namespace {

// Lets the size_t constructor delegate with the default options, changing only maxBody.
ServerOptions withMaxBody(size_t maxBody)
{
    ServerOptions o = TestServer::defaultOptions();
    o.maxBody = maxBody;
    return o;
}

} // namespace

TestServer::TestServer(TestDatabase &db, size_t maxBody)
    : TestServer(db, withMaxBody(maxBody))
{
}

TestServer::TestServer(TestDatabase &db, const ServerOptions &options)
    : m_db(db)
{
    ServerOptions o = options;
    // The access log always goes into the test's temporary folder, whatever the caller's options
    // say.
    o.accessLog = db.dir().filePath(QStringLiteral("access.log"));
    m_server = std::make_unique<ApiServer>(*db.backend().records, *db.backend().files, o);
    QString error;
    m_port = m_server->bind(&error);
    // On bind failure no thread starts, so the destructor skips stop and join, and port() stays
    // non-positive for the test to assert on.
    if (m_port <= 0)
        return;
    m_thread = std::thread([this] { m_server->run(); });
    // Polls every millisecond, so the constructor returns only after isRunning() is true.
    while (!m_server->isRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer()
{
    // The thread is joinable only if bind succeeded and run() was started.
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

std::unique_ptr<httplib::Client> TestServer::clientWithKey(const std::string &key) const
{
    auto c = std::make_unique<httplib::Client>("127.0.0.1", m_port);
    c->set_connection_timeout(5);
    c->set_read_timeout(20);
    // An empty key sends no header, which lets tests make requests with no key.
    if (!key.empty())
        c->set_default_headers({{"x-api-key", key}});
    return c;
}

std::unique_ptr<httplib::Client> TestServer::client() const
{
    return clientWithKey(kKey);
}

nlohmann::json parseOrNull(const std::string &body)
{
    // With exceptions off, bad or empty input yields a discarded value, which is mapped to null.
    nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
    return j.is_discarded() ? nlohmann::json() : j;
}

namespace {

nlohmann::json answer(const httplib::Result &r, int *status)
{
    *status = r ? r->status : -1;
    return r ? parseOrNull(r->body) : nlohmann::json();
}

} // namespace

nlohmann::json TestServer::get(const std::string &target, int *status, As as) const
{
    // Each call builds a fresh client with the key for the chosen role.
    return answer(clientWithKey(as == As::Admin ? kAdminKey : kKey)->Get(target.c_str()), status);
}

nlohmann::json TestServer::post(const std::string &target, const std::string &body, int *status,
                                As as) const
{
    return answer(clientWithKey(as == As::Admin ? kAdminKey : kKey)
                      ->Post(target.c_str(), body, "application/json"),
                  status);
}

nlohmann::json TestServer::put(const std::string &target, const std::string &body, int *status,
                               As as) const
{
    return answer(clientWithKey(as == As::Admin ? kAdminKey : kKey)
                      ->Put(target.c_str(), body, "application/json"),
                  status);
}

ServerProcess::~ServerProcess()
{
    stop();
}

bool ServerProcess::start(const QStringList &args, QString *error)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child gets the client key through its environment.
    env.insert(QStringLiteral("VARNOCK_API_KEY"), QString::fromLatin1(TestServer::kKey));
    m_process.setProcessEnvironment(env);
    m_process.start(QStringLiteral(VARNOCK_BIN_DIR "/varnock-recordd"),
                    QStringList {QStringLiteral("serve"), QStringLiteral("--listen"),
                                 QStringLiteral("127.0.0.1:0")}
                        + args);
    // Waits up to 20 seconds for the first output; on timeout the error is whatever the child
    // wrote to stderr.
    if (!m_process.waitForReadyRead(20000)) {
        *error = QString::fromLocal8Bit(m_process.readAllStandardError());
        return false;
    }
    const QString line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    const auto m
        = QRegularExpression(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$")).match(line);
    if (!m.hasMatch()) {
        *error = line + QString::fromLocal8Bit(m_process.readAllStandardError());
        return false;
    }
    m_port = m.captured(1).toInt();
    return true;
}

std::unique_ptr<httplib::Client> ServerProcess::client(const std::string &key) const
{
    auto c = std::make_unique<httplib::Client>("127.0.0.1", m_port);
    c->set_connection_timeout(5);
    c->set_read_timeout(20);
    // Unlike TestServer::clientWithKey, the header is set even for an empty key.
    c->set_default_headers({{"x-api-key", key}});
    return c;
}

void ServerProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}

void ServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Falls back to kill() if the process has not exited within 10 seconds of terminate().
    if (!m_process.waitForFinished(10000))
        kill();
}

void RecordServerTest::SetUp()
{
    if (!TestDatabase::available(GetParam()))
        GTEST_SKIP() << "VARNOCK_TEST_PG names no PostgreSQL test database";
    db = std::make_unique<TestDatabase>(GetParam());
    // A failed ASSERT in SetUp ends the test before the server is built.
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    server = std::make_unique<TestServer>(*db);
    ASSERT_GT(server->port(), 0);
}
