#pragma once

#include "scan/packagefile.h"

#include <QString>
#include <QStringList>
#include <QVector>

class Table;

// varnock-check: the desktop program's check without a window. Scans the
// enabled configured folders (or one handed-over folder), looks every title up,
// waits for every sync it started and prints the game table.
namespace Checker {

// 3: the table is complete, but something the run learnt could not be saved
// (a full disk, a data folder that cannot be written); stderr says what.
enum ExitCode { Ok = 0, Failure = 1, Usage = 2, NotSaved = 3 };

struct Options
{
    bool json = false;
    bool csv = false; // the desktop program's export, without its BOM
    bool sync = false;
    bool progress = true;
    int maxAgeHours = -1; // -1: the setting's freshness age
    QString folder; // absolute and clean; empty: the configured folders
};

// Parses the arguments (without the program name). Returns -1 to go on, else the
// exit status after printing help, the version or a usage error.
int parseArguments(const QStringList &arguments, Options *options);

// The check itself; needs a Q(Core)Application. Returns the exit status.
int run(const Options &options);

// The game table in table order, as the checker prints it. Each JSON row
// lists the package `files` of its title; the text ends with the findings.
QByteArray tableAsJson(const Table &table, const QVector<PackageFile> &files = {});
QString tableAsText(const Table &table, const QVector<PackageFile> &files = {});
// The CSV export with a `findings` column: the words of the title's files.
QByteArray tableAsCsv(const Table &table, const QVector<PackageFile> &files);
// "Findings: 1 duplicate, 2 superseded ..." and one line per file; empty for none.
QString findingsText(const QVector<PackageFile> &files);

// "3 files not recognised:" and one indented path a line; empty for none.
QString notRecognisedText(const QStringList &files);

QString usageText();

} // namespace Checker
