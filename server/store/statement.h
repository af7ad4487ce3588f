#pragma once

#include <QString>
#include <QVariant>

#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;
struct pg_result;

namespace recordd {

enum class Dialect { Sqlite, Postgres };

// One prepared statement of one connection, on SQLite or PostgreSQL. The
// SQL uses ? for its parameters on both. Values are always bound, never
// pasted. The caller binds by position, executes, reads the rows and calls
// finish() before the next use.
class Statement
{
public:
    static Statement *prepareSqlite(sqlite3 *db, const std::string &sql, QString *error);
    static Statement *preparePostgres(pg_conn *conn, const std::string &name,
                                      const std::string &sql, QString *error);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // A null variant, or a null string, binds NULL. A QByteArray binds as
    // bytes (BLOB, bytea).
    void addBindValue(const QVariant &value);
    [[nodiscard]] bool exec();
    bool next();
    void finish();

    bool isNull(int column) const;
    // UTF-8 text of the column; valid until next() or finish().
    std::string_view text(int column) const;
    qint64 integer(int column) const;
    bool boolean(int column) const;
    QString string(int column) const;
    // The bytes of a BLOB or bytea column.
    std::string blob(int column) const;

    int numRowsAffected() const { return m_affected; }
    bool uniqueViolation() const { return m_unique; }
    QString lastError() const { return m_error; }

private:
    explicit Statement(Dialect dialect);
    void fail(const char *message, bool unique);

    Dialect m_dialect;
    // SQLite
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    int m_step = 0; // result of the last sqlite3_step
    bool m_rowPending = false;
    // PostgreSQL
    pg_conn *m_conn = nullptr;
    std::string m_name;
    pg_result *m_result = nullptr;
    int m_row = -1;
    std::vector<std::string> m_values;
    std::vector<bool> m_nulls;
    std::vector<int> m_formats; // 1: binary (bytea) parameter

    int m_bound = 0;
    int m_affected = 0;
    bool m_unique = false;
    QString m_error;
};

// "a = ? AND b = ?" -> "a = $1 AND b = $2". Our statements hold no literal
// question marks.
std::string numberedParameters(const std::string &sql);

// Appends a JSON string literal of UTF-8 text; bytes that are not UTF-8 become U+FFFD.
void appendJsonString(std::string &out, std::string_view text);

} // namespace recordd
