/*
 * Turns rows of the game table into CSV bytes or tab-separated text. kColumns fixes the column
 * order and ties each column to a table field, and both header() and cells() read it. joined()
 * writes the header line and then each requested row, appending any extra columns. It passes every
 * cell, header names included, through the format's escaper: csvField quotes, textField turns
 * breaks into blanks. Table values and extra cells go through defused first, so the apostrophe
 * lands inside any quotes that csvField adds later.
 */
#include "scan/gamecsv.h"

#include "foundation/gamefields.h"
#include "foundation/gamestate.h"
#include "foundation/table.h"
#include "scan/packagefile.h"

#include <QHash>

namespace GameCsv {

namespace {

// Column name, and the table field it shows (nullptr: made from other fields).
struct Column
{
    const char *name;
    // Compared by address in cells(), so each entry must point at the GameField object itself for
    // the lastPatch case to be found.
    const QString *field;
};
const Column kColumns[] = {
    {"code", &GameField::code},
    {"title", &GameField::title},
    {"region", &GameField::region},
    {"category", &GameField::category},
    {"platform", &GameField::platform},
    {"localVersion", &GameField::localVersion},
    {"lastPatch", &GameField::lastPatch},
    {"state", &GameField::state},
    {"stateText", nullptr},
    {"status", nullptr},
    {"found", &GameField::found},
    {"error", &GameField::error},
    {"path", &GameField::path},
};

// Example: "=SUM(A1)" and "-3" both become "'=SUM(A1)" and "'-3"; an empty cell or "abc" is
// returned unchanged.
QString defused(const QString &cell)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!cell.isEmpty() && formulaStarts.contains(cell.front()))
        return QLatin1Char('\'') + cell;
    return cell;
}

QString csvField(const QString &cell)
{
    // Example: " abc" is quoted for its leading blank, and a"b becomes "a""b" once the inner quote
    // is doubled below.
    const bool quote = cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"'))
        || cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char('\r'))
        || (!cell.isEmpty() && (cell.front().isSpace() || cell.back().isSpace()));
    if (!quote)
        return cell;
    QString quoted = cell;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Takes a copy by value and rewrites it in place, so the caller's string is untouched.
QString textField(QString cell)
{
    for (QChar &c : cell) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return cell;
}

// Every line, the header included, goes through `field`, and every line ends with `lineEnd`, the
// last one too.
template<typename Field>
QString joined(const Table &table, const QVector<int> &rows, QChar separator, QLatin1String lineEnd,
               Field field, const QVector<ExtraColumn> &extra = {})
{
    QString out;
    auto addLine = [&](const QStringList &line) {
        for (int i = 0; i < line.size(); ++i) {
            if (i > 0)
                out += separator;
            out += field(line.at(i));
        }
        out += lineEnd;
    };
    QStringList names = header();
    for (const ExtraColumn &c : extra)
        names << c.name;
    addLine(names);
    for (int row : rows) {
        QStringList line = cells(table, row);
        for (const ExtraColumn &c : extra)
            line << defused(c.cell(row));
        addLine(line);
    }
    return out;
}

} // namespace

QStringList header()
{
    QStringList names;
    for (const Column &c : kColumns)
        names << QLatin1String(c.name);
    return names;
}

QStringList cells(const Table &table, int row)
{
    QStringList line;
    // Read once per row, because both derived columns and lastPatch depend on the state.
    const int state = table.valueAt(row, table.fieldIndex(GameField::state)).toInt();
    for (const Column &c : kColumns) {
        if (!c.field) {
            // The two field-less columns are told apart by name: "status" gets gameStateStatus,
            // and every other one (stateText) gets gameStateText.
            line << (qstrcmp(c.name, "status") == 0 ? gameStateStatus(state)
                                                    : gameStateText(state));
            continue;
        }
        const int f = table.fieldIndex(*c.field);
        // A field the table lacks gives an empty QVariant, so its cell is an empty string; the
        // Boolean branch also needs f >= 0, so it never yields "false" then.
        const QVariant value = f < 0 ? QVariant() : table.valueAt(row, f);
        if (c.field == &GameField::lastPatch)
            line << defused(
                shownLastPatch(state, value.toString(),
                               table.valueAt(row, table.fieldIndex(GameField::found)).toBool()));
        else if (f >= 0 && table.fields().at(f).type == FieldType::Boolean)
            line << (value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        else
            line << defused(value.toString());
    }
    return line;
}

ExtraColumn findingsColumn(const Table &table, const QVector<PackageFile> &files)
{
    // Findings of all the files of one title are OR-ed together, so a flag set on any of its
    // packages shows once.
    QHash<QString, quint8> byTitle;
    for (const PackageFile &f : files)
        byTitle[f.titleId] |= f.findings;
    const int code = table.fieldIndex(GameField::code);
    // The lambda keeps a reference to `table`, so the table must outlive the returned column; the
    // field index is fixed here, when the column is made.
    return {QStringLiteral("findings"), [&table, code, byTitle](int row) {
                return packageFindingNames(byTitle.value(table.valueAt(row, code).toString()))
                    .join(QLatin1Char(' '));
            }};
}

QVector<int> allRows(const Table &table)
{
    // Counts from totalRowCount, so rows hidden by a filter are included.
    QVector<int> rows(table.totalRowCount());
    for (int r = 0; r < rows.size(); ++r)
        rows[r] = r;
    return rows;
}

QByteArray toCsv(const Table &table, const QVector<int> &rows, bool byteOrderMark,
                 const QVector<ExtraColumn> &extra)
{
    const QByteArray text
        = joined(table, rows, QLatin1Char(','), QLatin1String("\r\n"), csvField, extra).toUtf8();
    return byteOrderMark ? QByteArray("\xEF\xBB\xBF") + text : text;
}

QString toText(const Table &table, const QVector<int> &rows)
{
    return joined(table, rows, QLatin1Char('\t'), QLatin1String("\n"), textField);
}

} // namespace GameCsv
