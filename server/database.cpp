#include "database.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>

#include <cstdio>

namespace recordd {

namespace {

QAtomicInt g_connectionSerial;
std::atomic<quint64> g_databaseSerial {0};

constexpr int kStatementCacheLimit = 256;
constexpr int kMaxWorkers = 4;

thread_local bool t_mayHoldSession = false;

// The connections this thread holds, by database serial. A null session marks
// a database this thread could not connect to; it then uses the workers.
struct ThreadSessions
{
    struct Entry
    {
        std::unique_ptr<Session> session;
        std::shared_ptr<std::atomic<int>> slots;
    };
    std::unordered_map<quint64, Entry> byDatabase;

    ~ThreadSessions()
    {
        for (auto &[serial, entry] : byDatabase) {
            entry.session.reset();
            if (entry.slots)
                entry.slots->fetch_add(1);
        }
    }
};
thread_local ThreadSessions t_sessions;

} // namespace

QString quoteName(const char *name)
{
    return QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"');
}

std::optional<DbConfig> DbConfig::parse(const QString &url, QString *error)
{
    DbConfig c;
    if (url.startsWith(QLatin1String("postgresql://"))
        || url.startsWith(QLatin1String("postgres://"))) {
        const QUrl u(url, QUrl::StrictMode);
        if (!u.isValid() || u.host().isEmpty() || u.path().size() < 2) {
            *error = QStringLiteral(
                "a PostgreSQL address looks like postgresql://user@host:port/database");
            return std::nullopt;
        }
        c.dialect = Dialect::Postgres;
        c.host = u.host();
        c.port = u.port(5432);
        c.user = u.userName();
        c.password = u.password();
        c.name = u.path().mid(1);
        QStringList opts;
        const auto items = QUrlQuery(u).queryItems(QUrl::FullyDecoded);
        for (const auto &item : items) {
            if (item.first == QLatin1String("schema"))
                c.schema = item.second;
            else
                opts << item.first + QLatin1Char('=') + item.second;
        }
        c.options = opts.join(QLatin1Char(';'));
        return c;
    }
    QString path = url;
    if (path.startsWith(QLatin1String("sqlite:")))
        path = path.mid(7);
    if (path.startsWith(QLatin1String("//")))
        path = path.mid(2);
    if (path.isEmpty()) {
        *error = QStringLiteral("sqlite: needs a file path");
        return std::nullopt;
    }
    c.dialect = Dialect::Sqlite;
    c.sqlitePath = path;
    return c;
}

QString DbConfig::describe() const
{
    if (dialect == Dialect::Sqlite)
        return QStringLiteral("sqlite:") + sqlitePath;
    QString s = QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, host).arg(port).arg(name);
    if (!schema.isEmpty())
        s += QStringLiteral(" (schema %1)").arg(schema);
    return s;
}

Session::Session(DbConfig config, const QString &connectionName)
    : m_config(std::move(config))
    , m_name(connectionName)
    , m_dialect(config.dialect)
{
}

Session::~Session()
{
    dropStatements();
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
}

void Session::dropStatements()
{
    m_statements.clear();
}

bool Session::open(QString *error)
{
    dropStatements();
    if (!m_db.isValid()) {
        m_db = QSqlDatabase::addDatabase(m_dialect == Dialect::Sqlite ? QStringLiteral("QSQLITE")
                                                                      : QStringLiteral("QPSQL"),
                                         m_name);
    }
    if (!m_db.isValid()) {
        *error = QStringLiteral("the Qt SQL driver for %1 is not installed")
                     .arg(m_dialect == Dialect::Sqlite ? QStringLiteral("SQLite")
                                                       : QStringLiteral("PostgreSQL"));
        return false;
    }
    m_db.close();
    if (m_dialect == Dialect::Sqlite) {
        m_db.setDatabaseName(m_config.sqlitePath);
        // Writers queue behind each other instead of failing at once.
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        m_db.setHostName(m_config.host);
        m_db.setPort(m_config.port);
        m_db.setUserName(m_config.user);
        m_db.setPassword(m_config.password);
        m_db.setDatabaseName(m_config.name);
        m_db.setConnectOptions(m_config.options);
    }
    if (!m_db.open()) {
        *error = m_db.lastError().text();
        return false;
    }
    if (m_dialect == Dialect::Sqlite) {
        // WAL lets readers run beside the one writer; NORMAL sync is safe with WAL.
        // Mapped reads spare a system call per page read.
        if (!exec(QStringLiteral("PRAGMA journal_mode=WAL"), error)
            || !exec(QStringLiteral("PRAGMA synchronous=NORMAL"), error)
            || !exec(QStringLiteral("PRAGMA mmap_size=268435456"), error))
            return false;
    } else if (!m_config.schema.isEmpty()) {
        const QString schema = QLatin1Char('"') + m_config.schema + QLatin1Char('"');
        // IF NOT EXISTS reports an existing schema as a notice on stderr; quiet that.
        // Another server creating the same schema at the same moment makes
        // CREATE fail; the schema is there all the same.
        exec(QStringLiteral("SET client_min_messages TO WARNING"), nullptr);
        exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + schema, nullptr);
        m_failed = false;
        if (!exec(QStringLiteral("SET search_path TO ") + schema, error))
            return false;
    }
    m_failed = false;
    return true;
}

QSqlQuery *Session::prepare(const QString &sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return it->second.get();
    // Outside input can vary the statement text (filters, order), so the cache is bounded.
    if (int(m_statements.size()) >= kStatementCacheLimit)
        dropStatements();
    auto q = std::make_unique<QSqlQuery>(m_db);
    q->setForwardOnly(true);
    if (!q->prepare(sql)) {
        std::fprintf(stderr, "varnock-recordd: prepare failed: %s\n",
                     qPrintable(q->lastError().text()));
        markFailed();
        return nullptr;
    }
    QSqlQuery *raw = q.get();
    m_statements.emplace(sql, std::move(q));
    return raw;
}

bool Session::exec(const QString &sql, QString *error)
{
    QSqlQuery q(m_db);
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text();
    markFailed();
    return false;
}

void Session::afterJob()
{
    if (!m_failed)
        return;
    m_failed = false;
    if (m_db.isOpen()) {
        QSqlQuery probe(m_db);
        if (probe.exec(QStringLiteral("SELECT 1")))
            return;
    }
    QString error;
    if (!open(&error))
        std::fprintf(stderr, "varnock-recordd: database connection lost: %s\n", qPrintable(error));
}

Database::Database(const DbConfig &config)
    : m_config(config)
    , m_serial(++g_databaseSerial)
    , m_threadSlots(std::make_shared<std::atomic<int>>(qMax(0, config.connections - kMaxWorkers)))
{
}

void Database::allowThreadSessions()
{
    t_mayHoldSession = true;
}

Session *Database::threadSession()
{
    if (!t_mayHoldSession)
        return nullptr;
    auto it = t_sessions.byDatabase.find(m_serial);
    if (it != t_sessions.byDatabase.end())
        return it->second.session.get();
    if (m_threadSlots->fetch_sub(1) <= 0) {
        m_threadSlots->fetch_add(1);
        return nullptr;
    }
    const QString name
        = QStringLiteral("recordd-%1-t").arg(g_connectionSerial.fetchAndAddRelaxed(1));
    auto session = std::make_unique<Session>(m_config, name);
    QString error;
    if (!session->open(&error)) {
        m_threadSlots->fetch_add(1);
        std::fprintf(stderr, "varnock-recordd: extra database connection refused, sharing: %s\n",
                     qPrintable(error));
        t_sessions.byDatabase[m_serial] = {nullptr, nullptr};
        return nullptr;
    }
    Session *raw = session.get();
    t_sessions.byDatabase[m_serial] = {std::move(session), m_threadSlots};
    return raw;
}

std::unique_ptr<Database> Database::open(const DbConfig &config, QString *error)
{
    std::unique_ptr<Database> db(new Database(config));
    const int count = qBound(1, config.connections, kMaxWorkers);
    std::vector<std::future<QString>> opened;
    for (int i = 0; i < count; ++i) {
        std::promise<QString> p;
        opened.push_back(p.get_future());
        db->m_workers.emplace_back(&Database::workerMain, db.get(), i, std::move(p));
        if (i == 0) {
            // The first connection creates the SQLite file and switches it to WAL
            // before others race for it.
            if (QString e = opened[0].get(); !e.isEmpty()) {
                *error = e;
                return nullptr;
            }
        }
    }
    for (int i = 1; i < count; ++i) {
        if (QString e = opened[i].get(); !e.isEmpty()) {
            *error = e;
            return nullptr;
        }
    }
    return db;
}

Database::~Database()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread &t : m_workers)
        t.join();
}

void Database::post(std::function<void(Session &)> job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void Database::workerMain(int index, std::promise<QString> opened)
{
    const QString name
        = QStringLiteral("recordd-%1-%2").arg(g_connectionSerial.fetchAndAddRelaxed(1)).arg(index);
    {
        Session session(m_config, name);
        QString error;
        const bool ok = session.open(&error);
        opened.set_value(
            ok ? QString()
               : (error.isEmpty() ? QStringLiteral("cannot open the database") : error));
        while (ok) {
            std::function<void(Session &)> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty())
                    break;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job(session);
            session.afterJob();
        }
    }
}

} // namespace recordd
