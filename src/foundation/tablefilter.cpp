/*
 * Turns a filter expression into groups of field=value clauses: each " or " starts a new group and
 * each " and " adds to the current one, so and binds tighter than or. Values are normalised to the
 * text form of their field, and matches() compares each clause against the text the caller
 * supplies for that field. A row passes when every clause of any one group agrees. An empty
 * expression gives a valid filter with no groups, which matches every row, and a parse failure
 * gives a default-constructed filter.
 */
#include "tablefilter.h"

namespace {

// Holds references to the expression and the field list, so it must not outlive the call that made
// it; m_pos only ever moves forward through the text.
class Parser
{
public:
    Parser(const QString &text, const QVector<FieldDef> &fields)
        : m_text(text)
        , m_fields(fields)
    {
    }

    // Reads one "field=value"; false on a syntax error or an unknown field.
    bool clause(int &field, QString &value)
    {
        skipSpace();
        const int start = m_pos;
        while (m_pos < m_text.size()
               && (m_text.at(m_pos).isLetterOrNumber() || m_text.at(m_pos) == QLatin1Char('_')))
            ++m_pos;
        const QString name = m_text.mid(start, m_pos - start);
        field = -1;
        for (int i = 0; i < m_fields.size(); ++i) {
            // Field names match whatever their case; the first field with that name wins.
            if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0) {
                field = i;
                break;
            }
        }
        if (field < 0)
            return false;
        skipSpace();
        if (m_pos >= m_text.size() || m_text.at(m_pos) != QLatin1Char('='))
            return false;
        ++m_pos;
        skipSpace();
        if (m_pos >= m_text.size())
            return false;
        if (m_text.at(m_pos) == QLatin1Char('\''))
            return quoted(value);
        return bare(m_fields.at(field).type, value);
    }

    // Reads "and"/"or" between clauses; empty at the end of the text.
    bool joiner(QString &word)
    {
        skipSpace();
        word.clear();
        if (m_pos >= m_text.size())
            return true;
        const int start = m_pos;
        while (m_pos < m_text.size() && m_text.at(m_pos).isLetter())
            ++m_pos;
        word = m_text.mid(start, m_pos - start).toLower();
        // The word must be followed by whitespace, so an expression ending in "and" or "or" is
        // rejected rather than read as complete.
        const bool spaced = m_pos < m_text.size() && m_text.at(m_pos).isSpace();
        return spaced && (word == QLatin1String("and") || word == QLatin1String("or"));
    }

private:
    void skipSpace()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }

    bool quoted(QString &value)
    {
        value.clear();
        ++m_pos;
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos++);
            if (c != QLatin1Char('\'')) {
                value += c;
                continue;
            }
            if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('\'')) {
                // For example 'it''s' reads as it's.
                value += c; // doubled quote inside the text
                ++m_pos;
                continue;
            }
            return true;
        }
        return false; // unterminated
    }

    bool bare(FieldType type, QString &value)
    {
        const int start = m_pos;
        while (m_pos < m_text.size() && !m_text.at(m_pos).isSpace())
            ++m_pos;
        const QString word = m_text.mid(start, m_pos - start);
        // true/false is accepted only for a boolean field, and is stored as True or False whatever
        // its case.
        if (word.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
            || word.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            if (type != FieldType::Boolean)
                return false;
            value = word.at(0).toLower() == QLatin1Char('t') ? QStringLiteral("True")
                                                             : QStringLiteral("False");
            return true;
        }
        bool ok = false;
        const qlonglong n = word.toLongLong(&ok);
        if (!ok)
            return false;
        // A number also fits a boolean field, any nonzero value reading as True. An integer field
        // gets the canonical form, so 007 matches a stored 7. Any other field keeps the word as
        // typed, so a bare value for a text field must be a number.
        if (type == FieldType::Boolean)
            value = n != 0 ? QStringLiteral("True") : QStringLiteral("False");
        else if (type == FieldType::Integer)
            value = QString::number(n);
        else
            value = word;
        return true;
    }

    const QString &m_text;
    const QVector<FieldDef> &m_fields;
    int m_pos = 0;
};

} // namespace

TableFilter TableFilter::parse(const QString &expression, const QVector<FieldDef> &fields)
{
    TableFilter f;
    if (expression.trimmed().isEmpty()) {
        f.m_valid = true; // no condition: every row
        return f;
    }
    Parser p(expression, fields);
    QVector<Clause> group;
    for (;;) {
        Clause c;
        // Any failure discards everything parsed so far and returns a default-constructed filter.
        if (!p.clause(c.field, c.value))
            return TableFilter();
        group.append(c);
        QString word;
        if (!p.joiner(word))
            return TableFilter();
        if (word.isEmpty())
            break;
        // Example: "a=1 and b=2 or c=3" closes [a=1, b=2] here and ends with [c=3] as the last
        // group.
        if (word == QLatin1String("or")) {
            f.m_anyOf.append(group);
            group.clear();
        }
    }
    f.m_anyOf.append(group);
    f.m_valid = true;
    return f;
}

bool TableFilter::matches(const std::function<QString(int)> &valueText) const
{
    if (!m_valid)
        return false;
    // Only an empty expression leaves no groups; a parsed one always has at least one.
    if (m_anyOf.isEmpty())
        return true;
    for (const QVector<Clause> &group : m_anyOf) {
        bool all = true;
        for (const Clause &c : group) {
            // An exact, case-sensitive text comparison; the first clause that differs ends this
            // group.
            if (valueText(c.field) != c.value) {
                all = false;
                break;
            }
        }
        if (all)
            return true;
    }
    return false;
}
