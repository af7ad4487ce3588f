#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class Table;
struct PackageFile;

// The game table as text for other programs: CSV files for spreadsheets (the
// desktop program's "Export…", varnock-check --csv) and tab-separated lines
// for the clipboard. Both carry the same columns, named as the checker's JSON
// members: code, title, region, category, platform, localVersion, lastPatch,
// state, stateText, status, found, error, path; files add "findings" (the
// window's Export… and varnock-check --csv alike).
//
// Titles come from outside web sites: a cell that a spreadsheet would take
// for a formula (it starts with =, +, -, @, a tab or a carriage return) gets
// a leading apostrophe, so opening the file never runs anything.
namespace GameCsv {

QStringList header();
// The cells of one row of `table` (an index into all rows), in header order.
QStringList cells(const Table &table, int row);
// Every row of `table` in table order, whatever its filter.
QVector<int> allRows(const Table &table);

// RFC 4180: comma separated, CRLF line ends, a field in double quotes when it
// holds a comma, a quote, a line break or blanks at its ends. The header comes
// first; with `byteOrderMark` the UTF-8 text starts with a BOM, which
// spreadsheet programs need to read non-Latin titles right.
//
// `extra` columns follow the table's.
struct ExtraColumn
{
    QString name;
    std::function<QString(int row)> cell;
};
// The "findings" column: the findings of every package of the row's title, as
// the words for scripts ("duplicate superseded"), blank separated.
ExtraColumn findingsColumn(const Table &table, const QVector<PackageFile> &files);
QByteArray toCsv(const Table &table, const QVector<int> &rows, bool byteOrderMark,
                 const QVector<ExtraColumn> &extra = {});
// Tab-separated lines (header first, LF ends); tabs and line breaks inside a
// cell become blanks.
QString toText(const Table &table, const QVector<int> &rows);

} // namespace GameCsv
