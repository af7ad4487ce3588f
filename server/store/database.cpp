/*
 * Opens and pools connections to SQLite or PostgreSQL behind one Session type. DbConfig::parse
 * turns an address into a configuration. Each Session owns one native connection and a bounded
 * cache of prepared statements keyed by SQL text, and marks itself failed when a statement fails.
 * Database keeps the sessions: acquire hands out an idle one or opens another up to the limit,
 * waiting when all are busy, and release returns it; Lease pairs the two for one scope. afterJob
 * rolls back any transaction left open and reopens a session that was marked failed and no longer
 * answers.
 */
#include "store/database.h"

#include <QFile>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace recordd {

namespace {

// Outside input varies the statement text (filters, order), so the cache is bounded.
constexpr size_t kStatementCacheLimit = 256;

// Notices are expected (IF NOT EXISTS on existing tables); warnings are worth a line.
void onNotice(void *, const char *message)
{
    // PostgreSQL notices begin with their severity, so the first seven characters tell a warning
    // from the expected notices.
    if (std::strncmp(message, "WARNING", 7) == 0)
        std::fprintf(stderr, "varnock-recordd: PostgreSQL: %s", message);
}

// Device and inode of a file, {0, 0} when it cannot be seen.
std::pair<quint64, quint64> fileIdentity(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {0, 0};
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

} // namespace

QString quoteName(const char *name)
{
    // Double quotes make the name an identifier in both SQLite and PostgreSQL and keep its case.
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
        // 5432, PostgreSQL's default port, when the address gives none.
        c.port = u.port(5432);
        c.user = u.userName();
        c.password = u.password();
        c.name = u.path().mid(1);
        QStringList opts;
        const auto items = QUrlQuery(u).queryItems(QUrl::FullyDecoded);
        for (const auto &item : items) {
            // `schema` is kept for search_path; every other query item becomes a key=value libpq
            // option joined with ';', which Session::open splits again. Example:
            // "?schema=app&sslmode=require" gives schema "app" and options "sslmode=require".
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
    // The password is left out of this text, which goes into messages.
    QString s = QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, host).arg(port).arg(name);
    if (!schema.isEmpty())
        s += QStringLiteral(" (schema %1)").arg(schema);
    return s;
}

Session::Session(DbConfig config)
    : m_config(std::move(config))
{
}

Session::~Session()
{
    close();
}

void Session::close()
{
    // Statements are dropped before the connection they were prepared on.
    m_statements.clear();
    if (m_sqlite)
        sqlite3_close_v2(m_sqlite);
    m_sqlite = nullptr;
    if (m_pg)
        PQfinish(m_pg);
    m_pg = nullptr;
}

bool Session::open(QString *error)
{
    // Reopening starts from a closed session with an empty statement cache and no failure mark.
    close();
    m_failed = false;
    if (m_config.dialect == Dialect::Sqlite) {
        // One thread at a time uses a connection, so SQLite's own locks are not needed.
        const int rc = sqlite3_open_v2(
            QFile::encodeName(m_config.sqlitePath).constData(), &m_sqlite,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            *error = m_sqlite ? QString::fromUtf8(sqlite3_errmsg(m_sqlite))
                              : QStringLiteral("cannot open the SQLite file");
            close();
            return false;
        }
        // Extended result codes give the exact cause in error messages.
        sqlite3_extended_result_codes(m_sqlite, 1);
        // Writers queue behind each other instead of failing at once.
        sqlite3_busy_timeout(m_sqlite, 10000);
        // WAL lets readers run beside the one writer. FULL syncs the log at
        // every commit: an answered write survives a power cut, which NORMAL
        // does not promise. Mapped reads spare a system call per page read.
        return exec(QStringLiteral("PRAGMA journal_mode=WAL"), error)
            && exec(QStringLiteral("PRAGMA synchronous=FULL"), error)
            && exec(QStringLiteral("PRAGMA mmap_size=268435456"), error);
    }

    // libpq takes parallel key and value arrays ending in null; these QByteArrays keep the strings
    // alive until PQconnectdbParams returns.
    std::vector<QByteArray> keys {"host", "port", "user", "password", "dbname", "client_encoding"};
    std::vector<QByteArray> values {m_config.host.toUtf8(), QByteArray::number(m_config.port),
                                    m_config.user.toUtf8(), m_config.password.toUtf8(),
                                    m_config.name.toUtf8(), "UTF8"};
    const QStringList extra = m_config.options.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &option : extra) {
        const int eq = option.indexOf(QLatin1Char('='));
        // Options without '=' (eq is -1) or with an empty key (eq is 0) are ignored.
        if (eq <= 0)
            continue;
        keys.push_back(option.left(eq).trimmed().toUtf8());
        values.push_back(option.mid(eq + 1).trimmed().toUtf8());
    }
    std::vector<const char *> k, v;
    for (size_t i = 0; i < keys.size(); ++i) {
        // Empty values are left out so libpq applies its own defaults for those keys.
        if (values[i].isEmpty())
            continue;
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    // With expand_dbname 0 the dbname is taken as a plain name, not as a connection string.
    m_pg = PQconnectdbParams(k.data(), v.data(), 0);
    if (!m_pg || PQstatus(m_pg) != CONNECTION_OK) {
        *error = m_pg ? QString::fromUtf8(PQerrorMessage(m_pg)).trimmed()
                      : QStringLiteral("cannot connect to PostgreSQL");
        close();
        return false;
    }
    PQsetNoticeProcessor(m_pg, onNotice, nullptr);
    if (!m_config.schema.isEmpty()) {
        const QString schema = QLatin1Char('"') + m_config.schema + QLatin1Char('"');
        // Another server creating the same schema at the same moment makes
        // CREATE fail; the schema is there all the same.
        static_cast<void>(exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + schema, nullptr));
        // The failed CREATE marked the session failed; clearing the mark keeps it from causing a
        // reconnect after the job.
        m_failed = false;
        // The quoted name keeps the schema's case, and search_path makes unqualified names in
        // later statements resolve to that schema first.
        if (!exec(QStringLiteral("SET search_path TO ") + schema, error))
            return false;
    }
    return true;
}

Statement *Session::prepare(const std::string &sql)
{
    // Cached by exact SQL text, so a repeated query reuses its prepared form.
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return it->second.get();
    if (!m_sqlite && !m_pg) {
        markFailed();
        return nullptr;
    }
    // At 256 entries the whole cache is dropped rather than one entry; on PostgreSQL the server's
    // prepared statements are freed as well.
    if (m_statements.size() >= kStatementCacheLimit) {
        m_statements.clear();
        if (m_pg)
            static_cast<void>(exec(QStringLiteral("DEALLOCATE ALL"), nullptr)); // marks a dead link
    }
    QString error;
    Statement *st = m_sqlite
        ? Statement::prepareSqlite(m_sqlite, sql, &error)
        : Statement::preparePostgres(m_pg, "s" + std::to_string(++m_statementSerial), sql, &error);
    if (!st) {
        std::fprintf(stderr, "varnock-recordd: prepare failed: %s\n", qPrintable(error));
        markFailed();
        return nullptr;
    }
    m_statements.emplace(sql, std::unique_ptr<Statement>(st));
    return st;
}

bool Session::exec(const QString &sql, QString *error)
{
    const QByteArray text = sql.toUtf8();
    QString message;
    // sqlite3_exec runs every statement in the text; the message it allocates in err is copied and
    // then freed.
    if (m_sqlite) {
        char *err = nullptr;
        if (sqlite3_exec(m_sqlite, text.constData(), nullptr, nullptr, &err) == SQLITE_OK)
            return true;
        message = QString::fromUtf8(err ? err : sqlite3_errmsg(m_sqlite));
        sqlite3_free(err);
    } else if (m_pg) {
        PGresult *res = PQexec(m_pg, text.constData());
        const ExecStatusType status = PQresultStatus(res);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            PQclear(res);
            return true;
        }
        // A null result takes the connection's own message instead.
        message
            = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(m_pg)).trimmed();
        PQclear(res);
    } else {
        message = QStringLiteral("the database connection is closed");
    }
    // `error` may be null for callers that only need the failure mark.
    if (error)
        *error = message;
    markFailed();
    return false;
}

bool Session::transaction()
{
    return exec(QStringLiteral("BEGIN"), nullptr);
}

bool Session::commit(QString *error)
{
    return exec(QStringLiteral("COMMIT"), error);
}

void Session::rollback()
{
    static_cast<void>(exec(QStringLiteral("ROLLBACK"), nullptr)); // marks a dead link
}

bool Session::alive()
{
    // A local SQLite file has no link to lose, so it counts as alive.
    if (m_sqlite)
        return true;
    if (!m_pg || PQstatus(m_pg) != CONNECTION_OK)
        return false;
    // PQstatus only shows the last known state; a round trip finds a link that dropped since.
    PGresult *res = PQexec(m_pg, "SELECT 1");
    const bool ok = PQresultStatus(res) == PGRES_TUPLES_OK;
    PQclear(res);
    return ok;
}

void Session::afterJob()
{
    // A job that failed inside a transaction leaves it open; the next job
    // starts clean.
    if (m_sqlite && !sqlite3_get_autocommit(m_sqlite))
        rollback();
    // No ROLLBACK is sent while the transaction state is unknown, which libpq reports for a bad
    // link.
    if (m_pg && PQtransactionStatus(m_pg) != PQTRANS_IDLE
        && PQtransactionStatus(m_pg) != PQTRANS_UNKNOWN)
        rollback();
    // Only a session marked failed is checked; a statement that failed on a working link keeps its
    // connection.
    if (!m_failed)
        return;
    m_failed = false;
    if (alive())
        return;
    QString error;
    if (!open(&error))
        std::fprintf(stderr, "varnock-recordd: database connection lost: %s\n", qPrintable(error));
}

Database::Database(const DbConfig &config)
    : m_config(config)
{
}

Database::~Database() = default;

std::unique_ptr<Database> Database::open(const DbConfig &config, QString *error)
{
    std::unique_ptr<Database> db(new Database(config));
    // At least one connection, even when the configuration gives 0 or less.
    db->m_config.connections = qMax(1, config.connections);
    // The first connection creates the SQLite file and switches it to WAL
    // before others race for it, and tells at once whether the database is there.
    auto first = std::make_unique<Session>(config);
    if (!first->open(error)) {
        if (error->isEmpty())
            *error = QStringLiteral("cannot open the database");
        return nullptr;
    }
    // The first session starts idle, so the first acquire reuses it instead of connecting again.
    db->m_idle.push_back(first.get());
    db->m_all.push_back(std::move(first));
    if (config.dialect == Dialect::Sqlite)
        db->m_sqliteFile = fileIdentity(config.sqlitePath);
    return db;
}

bool Database::ping(QString *error)
{
    const QString query = m_config.dialect == Dialect::Sqlite
        ? QStringLiteral("SELECT count(*) FROM sqlite_master")
        : QStringLiteral("SELECT 1");
    // A connection lost since its last job fails once and is reopened after it: only a second
    // failure means the database is gone.
    bool ok = false;
    for (int attempt = 0; attempt < 2 && !ok; ++attempt)
        ok = run([&](Session &s) { return s.exec(query, error); });
    // Checked only when the identity was known at open; a file deleted since makes stat fail,
    // giving {0, 0}, which differs and is reported.
    if (ok && m_sqliteFile.second != 0 && fileIdentity(m_config.sqlitePath) != m_sqliteFile) {
        *error = QStringLiteral("the database file %1 was removed or replaced")
                     .arg(m_config.sqlitePath);
        return false;
    }
    return ok;
}

Database::PoolUse Database::poolUse()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    PoolUse use;
    use.open = int(m_all.size());
    // Sessions still being connected count as neither open nor busy.
    use.busy = use.open - int(m_idle.size());
    use.limit = m_config.connections;
    return use;
}

Session *Database::acquire()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // The most recently returned session is handed out first.
        if (!m_idle.empty()) {
            Session *s = m_idle.back();
            m_idle.pop_back();
            return s;
        }
        // m_opening reserves a slot for each connect in progress, so two threads cannot both open
        // the last allowed connection.
        if (int(m_all.size()) + m_opening < m_config.connections) {
            ++m_opening;
            // The lock is released during the slow connect so other threads can take and return
            // sessions meanwhile.
            lock.unlock();
            auto session = std::make_unique<Session>(m_config);
            QString error;
            const bool ok = session->open(&error);
            lock.lock();
            --m_opening;
            if (ok) {
                Session *s = session.get();
                m_all.push_back(std::move(session));
                return s;
            }
            // The server may allow fewer connections; share the ones there are.
            std::fprintf(stderr,
                         "varnock-recordd: extra database connection refused, sharing: %s\n",
                         qPrintable(error));
            // The limit falls to the connections that exist, at least one, so later callers wait
            // instead of retrying: with a limit of 10 and 3 open, a refused connect sets it to 3.
            m_config.connections = qMax(1, int(m_all.size()));
            continue;
        }
        // Woken by release; the loop checks again because another waiter may have taken the
        // session first.
        m_returned.wait(lock);
    }
}

void Database::release(Session *session)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_idle.push_back(session);
    }
    // Notified after the lock is released, so the woken thread does not block on it at once.
    m_returned.notify_one();
}

// Acquiring in the constructor, which may wait, and releasing in the destructor returns the
// session to the pool on every path out of the scope.
Database::Lease::Lease(Database &database)
    : db(database)
    , session(database.acquire())
{
}

Database::Lease::~Lease()
{
    db.release(session);
}

} // namespace recordd
