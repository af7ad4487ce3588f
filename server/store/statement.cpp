#include "store/statement.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>

namespace recordd {

namespace {

// Null: a null variant or a null string (as the Qt SQL drivers bound it, so stored data keeps its
// form).
bool isNullValue(const QVariant &v)
{
    if (v.isNull())
        return true;
    if (v.typeId() == QMetaType::QString)
        return static_cast<const QString *>(v.constData())->isNull();
    if (v.typeId() == QMetaType::QByteArray)
        return static_cast<const QByteArray *>(v.constData())->isNull();
    return false;
}

bool isIntegral(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Length of the UTF-8 sequence starting at p, or 0 when it is not valid UTF-8.
size_t utf8Length(const unsigned char *p, size_t left)
{
    const unsigned char c = p[0];
    size_t n;
    unsigned min;
    unsigned cp;
    if (c < 0x80)
        return 1;
    if ((c & 0xe0) == 0xc0) {
        n = 2, min = 0x80, cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
        n = 3, min = 0x800, cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
        n = 4, min = 0x10000, cp = c & 0x07;
    } else {
        return 0;
    }
    if (left < n)
        return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return n;
}

} // namespace

std::string numberedParameters(const std::string &sql)
{
    std::string out;
    out.reserve(sql.size() + 16);
    int n = 0;
    for (char c : sql) {
        if (c == '?') {
            out += '$';
            out += std::to_string(++n);
        } else {
            out += c;
        }
    }
    return out;
}

void appendJsonString(std::string &out, std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        // Copy the plain run in one piece.
        size_t run = i;
        while (run < size && p[run] >= 0x20 && p[run] < 0x80 && p[run] != '"' && p[run] != '\\')
            ++run;
        out.append(text.data() + i, run - i);
        i = run;
        if (i >= size)
            break;
        const unsigned char c = p[i];
        if (c >= 0x80) {
            const size_t n = utf8Length(p + i, size - i);
            if (n == 0) {
                out += "\xef\xbf\xbd";
                ++i;
            } else {
                out.append(text.data() + i, n);
                i += n;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
        ++i;
    }
    out += '"';
}

Statement::Statement(Dialect dialect)
    : m_dialect(dialect)
{
}

Statement::~Statement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
    if (m_result)
        PQclear(m_result);
}

Statement *Statement::prepareSqlite(sqlite3 *db, const std::string &sql, QString *error)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v3(db, sql.c_str(), int(sql.size()) + 1, SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr)
        != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        return nullptr;
    }
    auto *s = new Statement(Dialect::Sqlite);
    s->m_db = db;
    s->m_stmt = stmt;
    return s;
}

Statement *Statement::preparePostgres(pg_conn *conn, const std::string &name,
                                      const std::string &sql, QString *error)
{
    PGresult *res = PQprepare(conn, name.c_str(), numberedParameters(sql).c_str(), 0, nullptr);
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    if (!ok)
        *error = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
    PQclear(res);
    if (!ok)
        return nullptr;
    auto *s = new Statement(Dialect::Postgres);
    s->m_conn = conn;
    s->m_name = name;
    return s;
}

void Statement::addBindValue(const QVariant &value)
{
    const int index = ++m_bound;
    const bool null = isNullValue(value);
    const int type = value.typeId();
    if (m_dialect == Dialect::Sqlite) {
        if (null) {
            sqlite3_bind_null(m_stmt, index);
        } else if (type == QMetaType::Bool) {
            sqlite3_bind_int(m_stmt, index, value.toBool() ? 1 : 0);
        } else if (isIntegral(type)) {
            sqlite3_bind_int64(m_stmt, index, value.toLongLong());
        } else if (type == QMetaType::Double) {
            sqlite3_bind_double(m_stmt, index, value.toDouble());
        } else if (type == QMetaType::QByteArray) {
            const auto *bytes = static_cast<const QByteArray *>(value.constData());
            sqlite3_bind_blob64(m_stmt, index, bytes->constData(), sqlite3_uint64(bytes->size()),
                                SQLITE_TRANSIENT);
        } else {
            const QByteArray utf8 = value.toString().toUtf8();
            sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        return;
    }
    if (null) {
        m_values.emplace_back();
        m_nulls.push_back(true);
        m_formats.push_back(0);
        return;
    }
    m_formats.push_back(type == QMetaType::QByteArray ? 1 : 0);
    if (type == QMetaType::QByteArray)
        m_values.emplace_back(static_cast<const QByteArray *>(value.constData())->toStdString());
    else if (type == QMetaType::Bool)
        m_values.emplace_back(value.toBool() ? "true" : "false");
    else if (isIntegral(type))
        m_values.emplace_back(std::to_string(value.toLongLong()));
    else
        m_values.emplace_back(value.toString().toStdString());
    m_nulls.push_back(false);
}

void Statement::fail(const char *message, bool unique)
{
    m_error = QString::fromUtf8(message).trimmed();
    m_unique = unique;
}

bool Statement::exec()
{
    m_unique = false;
    m_error.clear();
    m_affected = 0;
    if (m_dialect == Dialect::Sqlite) {
        m_step = sqlite3_step(m_stmt);
        if (m_step == SQLITE_ROW) {
            m_rowPending = true;
            return true;
        }
        if (m_step == SQLITE_DONE) {
            m_affected = sqlite3_changes(m_db);
            return true;
        }
        const int code = sqlite3_extended_errcode(m_db);
        fail(sqlite3_errmsg(m_db),
             code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY);
        return false;
    }
    if (m_result) {
        PQclear(m_result);
        m_result = nullptr;
    }
    std::vector<const char *> params(m_values.size());
    std::vector<int> lengths(m_values.size());
    for (size_t i = 0; i < m_values.size(); ++i) {
        params[i] = m_nulls[i] ? nullptr : m_values[i].c_str();
        lengths[i] = int(m_values[i].size());
    }
    m_result = PQexecPrepared(m_conn, m_name.c_str(), int(params.size()), params.data(),
                              lengths.data(), m_formats.data(), 0);
    m_row = -1;
    const ExecStatusType status = PQresultStatus(m_result);
    if (status == PGRES_TUPLES_OK)
        return true;
    if (status == PGRES_COMMAND_OK) {
        m_affected = std::atoi(PQcmdTuples(m_result));
        return true;
    }
    const char *state = m_result ? PQresultErrorField(m_result, PG_DIAG_SQLSTATE) : nullptr;
    fail(m_result ? PQresultErrorMessage(m_result) : PQerrorMessage(m_conn),
         state && std::strcmp(state, "23505") == 0);
    return false;
}

bool Statement::next()
{
    if (m_dialect == Dialect::Sqlite) {
        if (m_rowPending) {
            m_rowPending = false;
            return true;
        }
        if (m_step != SQLITE_ROW)
            return false;
        m_step = sqlite3_step(m_stmt);
        if (m_step == SQLITE_ROW)
            return true;
        if (m_step != SQLITE_DONE)
            fail(sqlite3_errmsg(m_db), false);
        return false;
    }
    if (!m_result || PQresultStatus(m_result) != PGRES_TUPLES_OK)
        return false;
    return ++m_row < PQntuples(m_result);
}

void Statement::finish()
{
    if (m_dialect == Dialect::Sqlite) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        m_rowPending = false;
        m_step = 0;
    } else {
        if (m_result)
            PQclear(m_result);
        m_result = nullptr;
        m_row = -1;
        m_values.clear();
        m_nulls.clear();
        m_formats.clear();
    }
    m_bound = 0;
}

bool Statement::isNull(int column) const
{
    if (m_dialect == Dialect::Sqlite)
        return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
    return PQgetisnull(m_result, m_row, column);
}

std::string_view Statement::text(int column) const
{
    if (m_dialect == Dialect::Sqlite) {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return p ? std::string_view(p, size_t(sqlite3_column_bytes(m_stmt, column)))
                 : std::string_view();
    }
    return std::string_view(PQgetvalue(m_result, m_row, column),
                            size_t(PQgetlength(m_result, m_row, column)));
}

qint64 Statement::integer(int column) const
{
    if (m_dialect == Dialect::Sqlite)
        return sqlite3_column_int64(m_stmt, column);
    return std::strtoll(PQgetvalue(m_result, m_row, column), nullptr, 10);
}

bool Statement::boolean(int column) const
{
    if (m_dialect == Dialect::Sqlite)
        return sqlite3_column_int64(m_stmt, column) != 0;
    const char *v = PQgetvalue(m_result, m_row, column);
    return v[0] == 't' || v[0] == '1';
}

QString Statement::string(int column) const
{
    if (isNull(column))
        return QString();
    const std::string_view t = text(column);
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

std::string Statement::blob(int column) const
{
    if (m_dialect == Dialect::Sqlite) {
        const auto *p = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
        return p ? std::string(p, size_t(sqlite3_column_bytes(m_stmt, column))) : std::string();
    }
    // Text results carry bytea as \x and hexadecimal digits.
    size_t length = 0;
    unsigned char *bytes = PQunescapeBytea(
        reinterpret_cast<const unsigned char *>(PQgetvalue(m_result, m_row, column)), &length);
    if (!bytes)
        return std::string();
    std::string out(reinterpret_cast<const char *>(bytes), length);
    PQfreemem(bytes);
    return out;
}

} // namespace recordd
