// Start-up: from process start to the main window shown (its "FormShow" "End"
// log line) against a minimal Qt widgets program showing one window, in one
// run. Filter: switching the filter list of the games page on 20,000 rows.
// Grid: sorting, searching and filling a sorted grid of 20,000 rows.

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
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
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
double varnockStart(const QString &xdgDataHome,
                    const QString &recordServer = QStringLiteral("http://127.0.0.1:1"))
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
    // By default a record server that refuses at once: the first tick costs
    // what a connection attempt costs, not a time-out.
    env.insert(QStringLiteral("VARNOCK_RECORD_SERVER"), recordServer);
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

    // A record server that accepts connections and never answers (a hung
    // server, a captive portal): the kernel accepts into the backlog, nobody reads.
    QTcpServer hung;
    if (!hung.listen(QHostAddress::LocalHost)) {
        std::printf("start-up with a hung record server: cannot listen\n");
        return;
    }
    const QString hungUrl = QStringLiteral("http://127.0.0.1:%1").arg(hung.serverPort());
    std::vector<double> hungRuns;
    for (int i = 0; i < 3; ++i)
        hungRuns.push_back(varnockStart(xdg.path(), hungUrl));
    std::printf("start-up with a record server that never answers (median of 3): FormShow End "
                "%.1f ms (target <= 1000)\n",
                Bench::median(hungRuns));
}

void appendRows(Table *t, int from, int count)
{
    for (int i = from; i < from + count; ++i) {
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
}

void filterBenchmark()
{
    TMyDataModule dm;
    Table *t = dm.createPs4();
    const int rows = 20000;
    appendRows(t, 0, rows);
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

// Sorting by a header, a search keystroke, and rows filling a sorted grid,
// each with the repaint that shows it.
void gridBenchmark()
{
    TMyDataModule dm;
    Table *t = dm.createPs4();
    const int rows = 20000;
    appendRows(t, 0, rows);
    t->first();
    GamesPage page;
    page.resize(900, 600);
    page.attach(t);
    page.show();
    QApplication::processEvents();
    auto timed = [&](const std::function<void()> &step) {
        QElapsedTimer timer;
        timer.start();
        step();
        page.repaint();
        QApplication::processEvents();
        return timer.nsecsElapsed() / 1e6;
    };

    std::vector<double> sorts, searches;
    for (int r = 0; r < 5; ++r) {
        for (int column : {GameTableModel::ColTitle, GameTableModel::ColState})
            sorts.push_back(
                timed([&] { page.tableView()->sortByColumn(column, Qt::AscendingOrder); }));
        sorts.push_back(timed([&] { page.tableView()->sortByColumn(-1, Qt::AscendingOrder); }));
    }
    page.tableView()->sortByColumn(GameTableModel::ColTitle, Qt::AscendingOrder);
    for (const char *text : {"1", "12", "123", "1234", "123", "12", "1", ""})
        searches.push_back(timed([&] { page.edtSearch()->setText(QLatin1String(text)); }));
    // Rows filling the grid: sorted, in table order, and with no view at all.
    const int added = 2000;
    const double sortedFill = timed([&] { appendRows(t, rows, added); });
    page.tableView()->sortByColumn(-1, Qt::AscendingOrder);
    const double unsortedFill = timed([&] { appendRows(t, rows + added, added); });
    page.detach();
    const double bareFill = timed([&] { appendRows(t, rows + 2 * added, added); });
    std::printf("grid on %d rows (incl. repaint): header sort median %.1f ms, worst %.1f ms; "
                "search keystroke median %.1f ms, worst %.1f ms\n",
                rows, Bench::median(sorts), *std::max_element(sorts.begin(), sorts.end()),
                Bench::median(searches), *std::max_element(searches.begin(), searches.end()));
    std::printf("rows appended to the shown grid: %.3f ms per row sorted by title, %.3f ms in "
                "table order, %.3f ms with no view\n",
                sortedFill / added, unsortedFill / added, bareFill / added);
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
    gridBenchmark();
    return 0;
}
