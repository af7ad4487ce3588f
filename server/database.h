#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace recordd {

enum class Dialect { Sqlite, Postgres };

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
    int connections = 8;

    // "sqlite:PATH", a plain path, or "postgresql://user[:password]@host[:port]/db[?opt=v]".
    static std::optional<DbConfig> parse(const QString &url, QString *error);
    // Where the data is, for messages; never shows the password.
    QString describe() const;
};

// One open connection and its prepared statements. Lives on one worker thread.
class Session
{
public:
    Session(DbConfig config, const QString &connectionName);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    bool open(QString *error);
    Dialect dialect() const { return m_dialect; }
    QSqlDatabase &db() { return m_db; }

    // A prepared statement for this SQL text, kept for reuse. The caller binds
    // by position, executes, reads and calls finish().
    QSqlQuery *prepare(const QString &sql);

    // Runs one statement without results (schema changes, pragmas).
    bool exec(const QString &sql, QString *error);

    // Remembers that the current job hit a database failure; the worker then
    // checks the connection and reopens it when it has been lost.
    void markFailed() { m_failed = true; }
    void afterJob();

private:
    void dropStatements();

    const DbConfig m_config;
    QString m_name;
    Dialect m_dialect;
    QSqlDatabase m_db;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> m_statements;
    bool m_failed = false;
};

// Database work runs on a connection of the calling thread when that thread
// may hold one (HTTP threads, see allowThreadSessions) and the connection
// budget allows; otherwise on a small set of worker threads that own one
// connection each. QtSql connections belong to the thread that opened them;
// keeping the work on the HTTP thread saves two thread switches per request.
class Database
{
public:
    static std::unique_ptr<Database> open(const DbConfig &config, QString *error);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const DbConfig &config() const { return m_config; }
    Dialect dialect() const { return m_config.dialect; }

    // Lets the calling thread keep a connection of its own for its requests;
    // it is closed when the thread ends.
    static void allowThreadSessions();

    template<class F> auto run(F &&work) -> std::invoke_result_t<F, Session &>
    {
        using R = std::invoke_result_t<F, Session &>;
        if (Session *own = threadSession()) {
            R result = work(*own);
            own->afterJob();
            return result;
        }
        auto task = std::make_shared<std::packaged_task<R(Session &)>>(std::forward<F>(work));
        std::future<R> result = task->get_future();
        post([task](Session &s) { (*task)(s); });
        return result.get();
    }

private:
    explicit Database(const DbConfig &config);
    Session *threadSession();
    void post(std::function<void(Session &)> job);
    void workerMain(int index, std::promise<QString> opened);

    DbConfig m_config;
    quint64 m_serial;
    std::shared_ptr<std::atomic<int>> m_threadSlots;
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void(Session &)>> m_jobs;
    bool m_stopping = false;
};

// Double quotes an identifier of our own tables; never used on outside input.
QString quoteName(const char *name);

} // namespace recordd
