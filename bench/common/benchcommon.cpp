#include "benchcommon.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>

namespace Bench {

bool touch(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

double shellBaseline(const QString &root, const QString &markers)
{
    QDir(markers).removeRecursively();
    QDir().mkpath(markers);
    const QString script = QStringLiteral(
        "cd \"$1\" && find \"$2\" -mindepth 1 -type d -printf '%P\\0' | xargs -0 mkdir -p "
        "&& find \"$2\" -name '*-CUS*.pkg' -printf '%P\\0' | xargs -0 touch");
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("sh"),
            {QStringLiteral("-c"), script, QStringLiteral("sh"), markers, root});
    p.waitForFinished(-1);
    const double ms = t.nsecsElapsed() / 1e6;
    if (p.exitCode() != 0)
        std::fprintf(stderr, "shell run failed: %s\n", p.readAllStandardError().constData());
    return ms;
}

int latencyMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VARNOCK_BENCH_LATENCY_MS", &ok);
    return ok ? ms : 20;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace Bench
