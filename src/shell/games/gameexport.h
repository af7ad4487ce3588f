#pragma once

#include <QVector>

class QWidget;
class Table;
struct PackageFile;

// "Export…" of the games page: the given rows of the game table, in that order,
// to a CSV file the user picks, with the findings of the library's `files`.
namespace GameExport {

void saveRows(QWidget *parent, const Table *table, const QVector<int> &rows,
              const QVector<PackageFile> &files);

} // namespace GameExport
