// Start-up: from process start to the main window shown (its "FormShow" "End"
// log line) against a minimal Qt widgets program showing one window, in one
// run. Filter: switching the filter list of the games page on 20,000 rows.

#include "benchcommon.h"

#include "foundation/datamodule.h"
#include "foundation/table.h"
#include "shell/gamemodel.h"
#include "shell/gamespage.h"
#include "shell/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kBin = QStringLiteral(VARNOCK_BIN_DIR);

// Milliseconds from starting the minimal program to its "shown" line.
double minimalStart()
{
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start(kBin + QStringLiteral("/bench_minimal_window"), {});
    while (!p.canReadLine() && p.state() != QProcess::NotRunning)
        p.waitForReadyRead(5);
    const double ms = timer.nsecsElapsed() / 1e6;
    p.kill();
    p.waitForFinished();
    return ms;
}

// Milliseconds from starting varnock to the "FormShow: End" line of its log.
// `xdgDataHome` is shared by the runs: the file managers' folder entries are
// written (and synced to disk) at the first start only, as on a user's machine.
double varnockStart(const QString &xdgDataHome)
{
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("data"));
    QDir(home.path()).mkpath(QStringLiteral("run"));
    QFile log(home.filePath(QStringLiteral("data/log.txt")));
    log.open(QIODevice::WriteOnly);
    log.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VARNOCK_HOME"), home.path());
    env.insert(QStringLiteral("VARNOCK_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), xdgDataHome);
    // A record server that refuses at once: the first tick costs what a
    // connection attempt costs, not a time-out.
    env.insert(QStringLiteral("VARNOCK_RECORD_SERVER"), QStringLiteral("http://127.0.0.1:1"));
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    p.start(kBin + QStringLiteral("/varnock"), {});
    double ms = -1;
    while (timer.elapsed() < 20000 && p.state() != QProcess::NotRunning) {
        QFile f(log.fileName());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains("TfmMain.FormShow: End")) {
            ms = timer.nsecsElapsed() / 1e6;
            break;
        }
        QThread::usleep(500);
    }
    p.kill();
    p.waitForFinished();
    return ms;
}

void startupBenchmark()
{
    const int runs = 7;
    std::vector<double> minimal, varnock;
    QTemporaryDir xdg;
    minimalStart(); // warm the file cache
    varnockStart(xdg.path()); // and write the folder entries
    for (int i = 0; i < runs; ++i) {
        minimal.push_back(minimalStart());
        varnock.push_back(varnockStart(xdg.path()));
    }
    const double m = Bench::median(minimal), v = Bench::median(varnock);
    std::printf("start-up (median of %d): minimal Qt window %.1f ms, varnock to FormShow End "
                "%.1f ms, ratio %.2f (target <= 1.5)\n",
                runs, m, v, v / m);
}

void filterBenchmark()
{
    TMyDataModule dm;
    Table *t = dm.createPs4();
    const int rows = 20000;
    for (int i = 0; i < rows; ++i) {
        t->append();
        t->setValue(QStringLiteral("code"),
                    QStringLiteral("CUSA%1").arg(i, 5, 10, QLatin1Char('0')));
        t->setValue(QStringLiteral("title"), QStringLiteral("Generated title %1").arg(i));
        t->setValue(QStringLiteral("region"), QStringLiteral("EUR"));
        t->setValue(QStringLiteral("state"), i % 3 == 0 ? 1 : (i % 17 == 0 ? 2 : 0));
        t->setValue(QStringLiteral("found"), true);
        t->setValue(QStringLiteral("localVersion"), QStringLiteral("01.00"));
        t->setValue(QStringLiteral("LastPatch"), QStringLiteral("01.02"));
        t->post();
    }
    t->first();
    GamesPage page;
    page.resize(900, 600);
    page.attach(t);
    page.show();
    QApplication::processEvents();

    const int order[] = {1, 2, 4, 3, 0};
    const int rounds = 20;
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        for (int index : order) {
            QElapsedTimer timer;
            timer.start();
            page.cmbFilterChange(index);
            page.repaint(); // the switch is done when the grid shows it
            QApplication::processEvents();
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    std::printf("filter switch on %d rows (median of %zu, incl. repaint): %.2f ms, worst %.2f ms\n",
                rows, times.size(), Bench::median(times),
                *std::max_element(times.begin(), times.end()));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::applyStyle(Theme::defaultStyleName());
    startupBenchmark();
    filterBenchmark();
    return 0;
}
