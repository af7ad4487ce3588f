#pragma once

#include "store/statement.h"

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace recordd {

struct DbConfig
{
    Dialect dialect = Dialect::Sqlite;
    QString sqlitePath;
    QString host;
    int port = 5432;
    QString user;
    QString password;
    QString name;
    QString options; // libpq connect options (sslmode=...)
    QString schema; // PostgreSQL schema for all tables; empty: the server's default
    int connections = 16;

    // "sqlite:PATH", a plain path, or "postgresql://user[:password]@host[:port]/db[?opt=v]".
    [[nodiscard]] static std::optional<DbConfig> parse(const QString &url, QString *error);
    // Where the data is, for messages; never shows the password.
    QString describe() const;
};

// One open connection and its prepared statements. Used by one thread at a
// time: the database lends it out for one job.
class Session
{
public:
    explicit Session(DbConfig config);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    [[nodiscard]] bool open(QString *error);
    Dialect dialect() const { return m_config.dialect; }

    // A prepared statement for this SQL text (with ? parameters), kept for
    // reuse. The caller binds by position, executes, reads and calls finish().
    Statement *prepare(const std::string &sql);
    Statement *prepare(const QString &sql) { return prepare(sql.toStdString()); }

    // Runs one statement without results (schema changes, pragmas).
    [[nodiscard]] bool exec(const QString &sql, QString *error);

    [[nodiscard]] bool transaction();
    [[nodiscard]] bool commit(QString *error);
    void rollback();

    // Remembers that the current job hit a database failure; afterJob() then
    // checks the connection and reopens it when it has been lost.
    void markFailed() { m_failed = true; }
    void afterJob();

private:
    void close();
    bool alive();

    const DbConfig m_config;
    sqlite3 *m_sqlite = nullptr;
    pg_conn *m_pg = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Statement>> m_statements;
    quint64 m_statementSerial = 0;
    bool m_failed = false;
};

// A pool of connections. Each job borrows one on the calling thread, so a
// request costs no thread switch; when all are busy the job waits for the
// first one given back. The lock is held only to take or return a connection.
class Database
{
public:
    [[nodiscard]] static std::unique_ptr<Database> open(const DbConfig &config, QString *error);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const DbConfig &config() const { return m_config; }
    Dialect dialect() const { return m_config.dialect; }

    // Whether the database answers a trivial query now; for SQLite also whether the file at its
    // path is still the one the server writes to (not deleted or replaced under it).
    [[nodiscard]] bool ping(QString *error);

    struct PoolUse
    {
        int open = 0; // connections open
        int busy = 0; // lent to a job
        int limit = 0; // most that may be open
    };
    PoolUse poolUse();

    template<class F> auto run(F &&work) -> std::invoke_result_t<F, Session &>
    {
        Lease lease(*this);
        if constexpr (std::is_void_v<std::invoke_result_t<F, Session &>>) {
            work(*lease.session);
            lease.session->afterJob();
        } else {
            auto result = work(*lease.session);
            lease.session->afterJob();
            return result;
        }
    }

private:
    struct Lease
    {
        explicit Lease(Database &db);
        ~Lease();
        Database &db;
        Session *session;
    };

    explicit Database(const DbConfig &config);
    Session *acquire();
    void release(Session *session);

    DbConfig m_config;
    std::mutex m_mutex;
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<Session>> m_all;
    std::vector<Session *> m_idle;
    int m_opening = 0;
    // The SQLite file as opened: device and inode.
    std::pair<quint64, quint64> m_sqliteFile {0, 0};
};

// Double quotes an identifier of our own tables; never used on outside input.
QString quoteName(const char *name);

} // namespace recordd
