#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace Bench {

// Creates (or empties) the file at `path`.
bool touch(const QString &path);

// What plain shell tools take for the scan's file work: the package files
// below `root` listed with find, and a marker for each touched below
// `markers`, which starts empty. Milliseconds.
double shellBaseline(const QString &root, const QString &markers);

// The catalogue simulator's latency: VARNOCK_BENCH_LATENCY_MS, else 20 ms.
int latencyMs();

double median(std::vector<double> values);
double minimum(const std::vector<double> &values);

// A generated library's shape from the command line: [folders] [packages per
// folder] [repeats], 2000 x 10, 5 times unless told otherwise.
struct LibraryShape
{
    int folders = 2000;
    int perFolder = 10;
    int repeats = 5;
};
LibraryShape libraryShape(int argc, char **argv);

// `folders` folders "Game Folder NNNN" below `root`, each with `perFolder`
// empty files named by `nameOf(n)`, n counting from 0 across all folders.
bool makeNamedLibrary(const QString &root, int folders, int perFolder,
                      const std::function<QString(int n)> &nameOf);

// Makes `home` (VARNOCK_HOME) fresh for a run: an empty data/ folder,
// data/log.txt when `withLog`, and no kept log lines.
void freshHome(const QString &home, bool withLog = false);

// The argument at `i` as a positive number, else `fallback`.
int positiveArgument(const QStringList &args, int i, int fallback);

// Runs this program again with `args`, its output forwarded; the exit code.
int runChild(const QStringList &args,
             const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

// Wall and processor time of `work`: milliseconds.
struct Timing
{
    double wallMs = 0;
    double cpuMs = 0; // user and system, every thread of this process
    long pageFaults = 0; // minor ones: fresh memory, each one costly in a virtual machine
};
Timing timed(const std::function<void()> &work);

} // namespace Bench
