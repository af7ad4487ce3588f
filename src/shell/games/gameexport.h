#pragma once

#include <QVector>

class QWidget;
class Table;

// "Export…" of the games page: the given rows of the game table, in that order,
// to a CSV file the user picks.
namespace GameExport {

void saveRows(QWidget *parent, const Table *table, const QVector<int> &rows);

} // namespace GameExport
