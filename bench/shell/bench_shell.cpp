// Start-up: from process start to the main window shown (its "FormShow" "End"
// log line), with a real record server on SQLite answering the first tick,
// against two minimal Qt widgets programs: a blank window, and the fair floor,
// a window with a line of text in the program's fonts that loads the same
// shared libraries. Runs alternate between the three.
// Filter: switching the filter list of the games page on 20,000 rows.
// Grid: sorting, searching and filling a sorted grid of 20,000 rows.

#include "benchcommon.h"

#include "foundation/datamodule.h"
#include "foundation/table.h"
#include "shell/games/gamemodel.h"
#include "shell/games/gamespage.h"
#include "shell/look/theme.h"

#ifdef VARNOCK_BENCH_RECORDD
#include "recorddchild.h"
#endif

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

// Milliseconds from starting `program` to its "shown" line.
double minimalStart(const QString &program)
{
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start(kBin + QLatin1Char('/') + program, {});
    while (!p.canReadLine() && p.state() != QProcess::NotRunning)
        p.waitForReadyRead(5);
    const double ms = timer.nsecsElapsed() / 1e6;
    p.kill();
    p.waitForFinished();
    return ms;
}

// A returning user's installation: the application folder (settings, the
// shared cache's file, the advertisement store) and the file managers' folder
// entries outlive the runs, as on a user's machine; the first run writes them.
struct Installation
{
    QTemporaryDir home;
    QTemporaryDir xdgDataHome;
    QString recordServer;

    Installation()
    {
        QDir(home.path()).mkpath(QStringLiteral("data"));
        QDir(home.path()).mkpath(QStringLiteral("run"));
    }
    QString logPath() const { return home.filePath(QStringLiteral("data/log.txt")); }
};

// Milliseconds from starting varnock to the "FormShow: End" line of its log.
double varnockStart(const Installation &inst)
{
    QFile log(inst.logPath());
    log.open(QIODevice::WriteOnly | QIODevice::Truncate); // trace on, last run's lines gone
    log.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VARNOCK_HOME"), inst.home.path());
    env.insert(QStringLiteral("VARNOCK_RUNTIME_DIR"), inst.home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), inst.xdgDataHome.path());
    env.insert(QStringLiteral("VARNOCK_RECORD_SERVER"), inst.recordServer);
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
    // Let the first tick end (its requests run on workers), so that the next
    // run finds the installation as a user's second start would.
    QThread::msleep(300);
    p.kill();
    p.waitForFinished();
    return ms;
}

#ifdef VARNOCK_BENCH_RECORDD
// The sample version and campaign, and `count` PS4 titles for the shared cache.
bool seedRecordServer(RecorddChild &server, int count)
{
    QString output;
    if (!server.admin(QStringLiteral(VARNOCK_BIN_DIR), {QStringLiteral("seed")}, &output)) {
        std::fprintf(stderr, "seed: %s\n", qPrintable(output));
        return false;
    }
    QTemporaryDir dir;
    QFile csv(dir.filePath(QStringLiteral("games.csv")));
    if (!csv.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&csv);
    out << "code,title,version,platform,found,dateUpdate\r\n";
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("CUSA%1,Seeded title %1,01.%2,PS4,true,2024-08-31 10:00:00\r\n")
                   .arg(i, 5, 10, QLatin1Char('0'))
                   .arg(i % 90 + 10);
    out.flush();
    csv.close();
    if (!server.admin(QStringLiteral(VARNOCK_BIN_DIR),
                      {QStringLiteral("import-games"), csv.fileName()}, &output)) {
        std::fprintf(stderr, "import-games: %s\n", qPrintable(output));
        return false;
    }
    return true;
}
#endif

void startupBenchmark()
{
#ifdef VARNOCK_BENCH_RECORDD
    RecorddChild server;
    QString error;
    if (!server.start(QStringLiteral(VARNOCK_BIN_DIR), &error) || !seedRecordServer(server, 1500)) {
        std::printf("start-up: no record server (%s)\n", qPrintable(error));
        return;
    }
    Installation inst;
    inst.recordServer = server.url();
    const char *serverText = "a working record server (varnock-recordd, SQLite)";
#else
    // Without the test helpers: a record server that refuses at once.
    Installation inst;
    inst.recordServer = QStringLiteral("http://127.0.0.1:1");
    const char *serverText = "a record server that refuses connections";
#endif
    const QString blank = QStringLiteral("bench_minimal_window");
    const QString fair = QStringLiteral("bench_minimal_text_window");
    const int runs = 9;
    std::vector<double> blankRuns, fairRuns, varnockRuns;
    // Warm the file cache, and write the installation's files.
    minimalStart(blank);
    minimalStart(fair);
    varnockStart(inst);
    for (int i = 0; i < runs; ++i) {
        blankRuns.push_back(minimalStart(blank));
        fairRuns.push_back(minimalStart(fair));
        varnockRuns.push_back(varnockStart(inst));
    }
    const double b = Bench::median(blankRuns), f = Bench::median(fairRuns),
                 v = Bench::median(varnockRuns);
    std::printf("start-up with %s (median of %d alternating runs): varnock to FormShow End "
                "%.1f ms\n",
                serverText, runs, v);
    std::printf("  fair floor (text in the program's fonts, same shared libraries) %.1f ms: "
                "ratio %.2f (target <= 1.5)\n",
                f, v / f);
    std::printf("  blank window %.1f ms: ratio %.2f\n", b, v / b);
    // The best runs show the work itself, with the least waiting for a busy machine.
    const auto best
        = [](const std::vector<double> &x) { return *std::min_element(x.begin(), x.end()); };
    std::printf("  best runs: varnock %.1f ms, fair floor %.1f ms (ratio %.2f), blank %.1f ms\n",
                best(varnockRuns), best(fairRuns), best(varnockRuns) / best(fairRuns),
                best(blankRuns));

    // A record server that accepts connections and never answers (a hung
    // server, a captive portal): the kernel accepts into the backlog, nobody reads.
    QTcpServer hung;
    if (!hung.listen(QHostAddress::LocalHost)) {
        std::printf("start-up with a hung record server: cannot listen\n");
        return;
    }
    Installation hungInst;
    hungInst.recordServer = QStringLiteral("http://127.0.0.1:%1").arg(hung.serverPort());
    std::vector<double> hungRuns;
    hungRuns.reserve(3);
    for (int i = 0; i < 3; ++i)
        hungRuns.push_back(varnockStart(hungInst));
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

    auto *view = page.findChild<QTableView *>(QStringLiteral("cxGrid1DBTableView1"));
    auto *search = page.findChild<QLineEdit *>(QStringLiteral("edtSearch"));
    std::vector<double> sorts, searches;
    for (int r = 0; r < 5; ++r) {
        for (int column : {GameTableModel::ColTitle, GameTableModel::ColState})
            sorts.push_back(timed([&] { view->sortByColumn(column, Qt::AscendingOrder); }));
        sorts.push_back(timed([&] { view->sortByColumn(-1, Qt::AscendingOrder); }));
    }
    view->sortByColumn(GameTableModel::ColTitle, Qt::AscendingOrder);
    for (const char *text : {"1", "12", "123", "1234", "123", "12", "1", ""})
        searches.push_back(timed([&] { search->setText(QLatin1String(text)); }));
    // Rows filling the grid: sorted, in table order, and with no view at all.
    const int added = 2000;
    const double sortedFill = timed([&] { appendRows(t, rows, added); });
    view->sortByColumn(-1, Qt::AscendingOrder);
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
    if (QApplication::arguments().contains(QStringLiteral("--startup-only")))
        return 0;
    filterBenchmark();
    gridBenchmark();
    return 0;
}
