#pragma once

#include "api/apiserver.h"
#include "store/backend.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <thread>

enum class DbKind { Sqlite, Postgres };

std::string dbKindName(DbKind kind);

// The database part of a test: a SQLite file in a temporary folder, or a
// schema of its own in $VARNOCK_TEST_PG (dropped at the end), so that tests
// running in parallel never see each other's records.
class TestDatabase
{
public:
    explicit TestDatabase(DbKind kind, int connections = 16);
    ~TestDatabase();

    static bool available(DbKind kind);

    bool ok() const { return m_backend != nullptr; }
    const QString &error() const { return m_error; }
    recordd::Backend &backend() { return *m_backend; }
    const QTemporaryDir &dir() const { return m_dir; }
    // The --db, --db-schema and --data arguments that reach the same data from the binary, and
    // --config /dev/null: no configuration file of the machine applies.
    QStringList commandLineArgs() const;

private:
    QTemporaryDir m_dir;
    recordd::DbConfig m_config;
    std::unique_ptr<recordd::Backend> m_backend;
    QString m_error;
};

// varnock-recordd's HTTP side on a free loopback port, in this process.
class TestServer
{
public:
    static const char *const kKey; // the client key
    static const char *const kAdminKey;
    static const char *const kImageHost;

    // The options every test server starts with; tests change what they test.
    static recordd::ServerOptions defaultOptions();

    explicit TestServer(TestDatabase &db, size_t maxBody = 1 << 20);
    TestServer(TestDatabase &db, const recordd::ServerOptions &options);
    ~TestServer();

    int port() const { return m_port; }
    // A client that sends the client key (or none / `key` when given).
    std::unique_ptr<httplib::Client> client() const;
    std::unique_ptr<httplib::Client> clientWithKey(const std::string &key) const;

    // Convenience calls with the client key, or the admin key for `As::Admin`;
    // status in `status`, body parsed (null when not JSON).
    enum class As { Client, Admin };
    nlohmann::json get(const std::string &target, int *status, As as = As::Client) const;
    nlohmann::json post(const std::string &target, const std::string &body, int *status,
                        As as = As::Client) const;
    nlohmann::json put(const std::string &target, const std::string &body, int *status,
                       As as = As::Client) const;

private:
    TestDatabase &m_db;
    std::unique_ptr<recordd::ApiServer> m_server;
    std::thread m_thread;
    int m_port = -1;
};

nlohmann::json parseOrNull(const std::string &body);

// `varnock-recordd serve` as a child process on a free loopback port, with
// TestServer's client key.
class ServerProcess
{
public:
    ~ServerProcess();
    // `args` follow "serve --listen 127.0.0.1:0".
    bool start(const QStringList &args, QString *error);
    int port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); }
    std::unique_ptr<httplib::Client> client(const std::string &key) const;
    void kill(); // SIGKILL: no chance to finish anything
    void stop(); // SIGTERM, then wait

private:
    QProcess m_process;
    int m_port = -1;
};

#include <gtest/gtest.h>

// A database and a server on it, once for SQLite and once for PostgreSQL
// (skipped when VARNOCK_TEST_PG is not set).
class RecordServerTest : public ::testing::TestWithParam<DbKind>
{
protected:
    void SetUp() override;

    recordd::Backend &backend() { return db->backend(); }

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TestServer> server;
};

#define VARNOCK_SERVER_SUITE(Suite)                                                                \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        Db, Suite, ::testing::Values(DbKind::Sqlite, DbKind::Postgres),                            \
        [](const ::testing::TestParamInfo<DbKind> &i) { return dbKindName(i.param); })
