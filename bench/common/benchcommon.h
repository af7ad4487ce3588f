#pragma once

#include <QString>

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

} // namespace Bench
