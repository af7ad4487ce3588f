// The games page driven by the real game library controller: first opening,
// handed-over folders, and the messages of a scan run.

#include "childwidget.h"
#include "recorddchild.h"
#include "tempapphome.h"

#include "foundation/datamodule.h"
#include "foundation/settings.h"
#include "foundation/table.h"
#include "net/espoobject.h"
#include "scan/gamelibrary.h"
#include "scan/paramfolder.h"
#include "shell/games/gamemodel.h"
#include "shell/games/gameproxymodel.h"
#include "shell/games/gamespage.h"
#include "shell/look/folderpicker.h"
#include "shell/look/messagebox.h"
#include "shell/pages/connectionmonitor.h"
#include "shell/pages/mainwindow.h"
#include "shell/pages/settingspage.h"
#include "update/clientversion.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The fixture gives the main window a real GameLibrary over the data module, starts the record
// server and puts a version record for the running client on it. The environment overrides, server
// and data module are declared before the library and window that use them.
class GamesFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        // When the server cannot start, the test is skipped, not failed.
        if (!server.start(QStringLiteral(VARNOCK_BIN_DIR), &error))
            GTEST_SKIP() << error.toStdString();
        publishRunningVersion();
        MessageBox::clearShownTexts();
        // ParamFolder is global. It is cleared here and in TearDown so a hand-off left by one test
        // is never scanned by the next.
        ParamFolder.clear();
        window.setLibrary(&library);
        window.show();
        // The first tick's requests run on workers; the scans below follow it.
        if (window.connectionMonitor()->isTickRunning()) {
            QSignalSpy tick(window.connectionMonitor(), &ConnectionMonitor::tickFinished);
            ASSERT_TRUE(tick.wait(20000));
        }
    }
    // Runs `open` (the games tile, a hand-off) and waits for the version
    // gate's answer, asked on a worker, and for what follows it.
    void openGames(const std::function<void()> &open)
    {
        QSignalSpy answered(&window, &TfmMain::gamesPageAnswered);
        // Only the first opening asks the gate. Later openings emit no gamesPageAnswered, so
        // waiting for one would just run to the timeout.
        const bool asked = !window.gamesPageOpened();
        open();
        // If the answer came during open() itself, the spy already holds it. Waiting then would
        // block for a second signal that never comes.
        if (asked && answered.isEmpty()) {
            EXPECT_TRUE(answered.wait(20000));
        }
    }
    void clickGamesTile()
    {
        openGames([this]() { window.btnPS4()->click(); });
    }
    void runPathOnly(const QString &folder)
    {
        openGames([this, folder]() { window.RunPathOnly(folder); });
    }
    void TearDown() override { ParamFolder.clear(); }

    void publishRunningVersion()
    {
        // Kept alive for the whole function, as in the record reads elsewhere, so the insert runs
        // with the admin key.
        const auto admin = RecorddChild::asAdmin();
        TEspoObject record(QStringLiteral("CVersion"));
        record.SetData(QStringLiteral("name"), ftString, ClientVersion());
        record.SetData(QStringLiteral("active"), ftBoolean, true);
        record.SetData(QStringLiteral("cProductName"), ftString, QStringLiteral("PlayStation"));
        record.SetData(QStringLiteral("date"), ftString, QStringLiteral("2024-08-31"));
        record.SetData(QStringLiteral("fileId"), ftString, QStringLiteral("f1"));
        record.SetData(QStringLiteral("fileName"), ftString, QStringLiteral("v.zip"));
        // An empty result from Insert fails the setup; the tests below rely on this record
        // existing.
        ASSERT_FALSE(record.Insert().isEmpty());
    }
    // A folder with one package per title ID given.
    QString makeFolder(const QString &name, const QStringList &codes)
    {
        // Folders live under the temporary root and vanish with the fixture. Each code gives one
        // empty file whose name carries it; CUSA01111 gives
        // EP9999-CUSA01111_00-GAME000000000001-A0102-V0100.pkg.
        QString folder = root.filePath(name);
        QDir().mkpath(folder);
        for (const QString &code : codes) {
            QFile f(folder
                    + QStringLiteral("/EP9999-%1_00-GAME000000000001-A0102-V0100.pkg").arg(code));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        }
        return folder;
    }
    void configureFolder(int row, const QString &folder)
    {
        // Row 1 writes isPath1 and Path1, the first folder slot of the settings page.
        WriteSettingBool(QStringLiteral("isPath%1").arg(row), true);
        WriteSettingString(QStringLiteral("Path%1").arg(row), folder);
    }
    QStringList codes() const
    {
        QStringList out;
        // Reads the data module's table directly in stored order, not through the model, which can
        // be detached during a run. With no table it returns an empty list.
        Table *t = dm.cdsPs4();
        for (int r = 0; t && r < t->totalRowCount(); ++r)
            out << t->valueAt(r, t->fieldIndex(QStringLiteral("code"))).toString();
        return out;
    }

    TempAppHome home;
    // Lookups meet a catalogue that refuses at once: rows end with their error flag.
    ScopedEnv ps4 {"VARNOCK_PS4_CATALOGUE", QStringLiteral("http://127.0.0.1:1")};
    ScopedEnv ps5 {"VARNOCK_PS5_CATALOGUE", QStringLiteral("http://127.0.0.1:1")};
    ScopedEnv fallback {"VARNOCK_FALLBACK_SITE", QString()};
    RecorddChild server;
    QTemporaryDir root;
    TMyDataModule dm;
    GameLibrary library {&dm};
    // Declared last, so it is destroyed first, before the library and data module it points to.
    TfmMain window;
};

} // namespace

TEST_F(GamesFlowTest, FirstOpeningScansTheConfiguredFoldersOnce)
{
    configureFolder(1,
                    makeFolder(QStringLiteral("ps4 games"),
                               {QStringLiteral("CUSA01111"), QStringLiteral("CUSA02222")}));
    clickGamesTile();
    // The page switch happens once the gate has answered, before the scan on a worker has filled
    // any row.
    EXPECT_EQ(window.pages()->currentWidget(), window.tshPs4());
    // Rows appear as the walk, on a worker, meets them.
    QTRY_COMPARE_WITH_TIMEOUT(
        codes(), (QStringList {QStringLiteral("CUSA01111"), QStringLiteral("CUSA02222")}), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!library.isScanRunning(), 10000);
    GamesPage *g = window.tshPs4();
    EXPECT_EQ(g->model()->rowCount(), 2); // attached again after the run
    // The footer shows the row count after the run.
    EXPECT_EQ(child<QLabel>(g, "footerCount")->text(), QStringLiteral("2"));
    EXPECT_FALSE(child<QFrame>(g, "pnlLoading")->isVisible());
    EXPECT_TRUE(child<QPushButton>(g, "btnLoad")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(g, "btnGameInfo")->isEnabled());

    // Opening it again does not scan: a package added meanwhile stays unseen.
    makeFolder(QStringLiteral("ps4 games"), {QStringLiteral("CUSA03333")});
    // Returning to the menu first makes the next click a real reopening of the games page.
    window.showMenu();
    clickGamesTile();
    EXPECT_FALSE(library.isScanRunning());
    EXPECT_EQ(codes().size(), 2);
}

TEST_F(GamesFlowTest, NoConfiguredFolderLeadsToTheSettingsPage)
{
    clickGamesTile();
    ASSERT_EQ(MessageBox::shownTexts().size(), 1);
    // The one message shown must read right to left.
    EXPECT_TRUE(MessageBox::shownTexts().at(0).isRightToLeft());
    EXPECT_EQ(window.pages()->currentWidget(), window.tshSetting());
    // With nothing configured, syncing stays disabled.
    EXPECT_FALSE(child<QPushButton>(window.tshPs4(), "btnSyncGame")->isEnabled());
}

TEST_F(GamesFlowTest, HandedOverFolderIsCheckedAloneAndOneGameOpensGameInfo)
{
    configureFolder(1, makeFolder(QStringLiteral("configured"), {QStringLiteral("CUSA01111")}));
    // The quotes and non-ASCII letters in the name check that the path survives the hand-off
    // intact; the path is compared as a QDir below.
    const QString handed
        = makeFolder(QStringLiteral("hand over 'quoted' ünï"), {QStringLiteral("CUSA09999")});
    runPathOnly(handed);
    // Only the handed folder is walked: CUSA01111 from the configured folder never appears.
    QTRY_COMPARE_WITH_TIMEOUT(codes(), QStringList {QStringLiteral("CUSA09999")}, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!library.isScanRunning(), 10000);
    // The hand-off is used up once its scan has run.
    EXPECT_TRUE(ParamFolder.isEmpty());
    GamesPage *g = window.tshPs4();
    EXPECT_EQ(window.pages()->currentWidget(), g);
    // A hand-off that finds a single title opens its game info, with its code and path.
    EXPECT_TRUE(g->isGameInfoShown());
    EXPECT_EQ(child<QLabel>(g, "lblTitleID")->text(), QStringLiteral("CUSA09999"));
    EXPECT_EQ(QDir(child<QLabel>(g, "lblLocalPath")->text()), QDir(handed));
    Table *t = dm.cdsPs4();
    EXPECT_TRUE(t->text(QStringLiteral("category")).isEmpty());
}

TEST_F(GamesFlowTest, FolderHandedOverDuringAScanIsCheckedAfterIt)
{
    const QString first = makeFolder(QStringLiteral("first"),
                                     {QStringLiteral("CUSA01111"), QStringLiteral("CUSA02222")});
    const QString second = makeFolder(QStringLiteral("second"),
                                      {QStringLiteral("CUSA03333"), QStringLiteral("CUSA04444")});
    bool handedOver = false;
    QStringList queuedAtHandOver;
    QStringList codesAtFirstEnd;
    // countTextChanged fires during the run. The first time rows exist while a scan runs, the
    // second folder is handed over once (guarded by handedOver), and the queue is recorded at that
    // moment.
    QObject::connect(&library, &GameLibrary::countTextChanged, &window, [&]() {
        if (library.isScanRunning() && !handedOver && !codes().isEmpty()) {
            handedOver = true;
            window.onFolderHandedOver(second);
            queuedAtHandOver = window.queuedFolders();
        }
    });
    // scanFinished fires for each run; only the end of the first one is kept.
    QObject::connect(&library, &GameLibrary::scanFinished, &window, [&]() {
        if (codesAtFirstEnd.isEmpty())
            codesAtFirstEnd = codes();
    });
    runPathOnly(first);
    QTRY_VERIFY_WITH_TIMEOUT(!codesAtFirstEnd.isEmpty(), 10000);
    ASSERT_TRUE(handedOver);
    // The run in progress was not cut short by the hand-off...
    EXPECT_EQ(queuedAtHandOver, QStringList {second});
    EXPECT_EQ(codesAtFirstEnd,
              (QStringList {QStringLiteral("CUSA01111"), QStringLiteral("CUSA02222")}));
    // ...and the handed-over folder is checked once it has ended.
    QTRY_COMPARE_WITH_TIMEOUT(
        codes(), (QStringList {QStringLiteral("CUSA03333"), QStringLiteral("CUSA04444")}), 10000);
    // The queue is drained after the second run.
    EXPECT_TRUE(window.queuedFolders().isEmpty());
}

TEST_F(GamesFlowTest, RefusedGateChecksNoHandedOverFolder)
{
    server.stop(); // the gate cannot ask: refused
    const QString handed = makeFolder(QStringLiteral("handed"), {QStringLiteral("CUSA09999")});
    runPathOnly(handed);
    // With the gate refused, the window stays on the menu, nothing is scanned, and the hand-off is
    // still cleared.
    EXPECT_EQ(window.pages()->currentWidget(), window.tshMenu());
    EXPECT_TRUE(codes().isEmpty());
    EXPECT_TRUE(ParamFolder.isEmpty());
}

TEST_F(GamesFlowTest, SavingSettingsWithAFolderScansAtTheNextOpening)
{
    clickGamesTile(); // nothing configured: the settings page opens
    ASSERT_EQ(window.pages()->currentWidget(), window.tshSetting());
    TfrmSetting *settings = window.frmSetting1();
    // The first folder slot is ticked by default.
    ASSERT_TRUE(child<QCheckBox>(settings, "chPath1")->isChecked());

    // Saved without a folder: nothing to scan, the next opening stays as it is.
    child<QPushButton>(settings, "btnSave")->click();
    EXPECT_FALSE(window.scanOnNextOpening());

    // Queued so the btnPath1 click below picks this folder.
    FolderPicker::queueFolder(makeFolder(QStringLiteral("new"), {QStringLiteral("CUSA05555")}));
    child<QPushButton>(settings, "btnPath1")->click();
    child<QPushButton>(settings, "btnSave")->click();
    // Saving returns to the menu and scans nothing by itself; the scan waits for the next opening.
    EXPECT_EQ(window.pages()->currentWidget(), window.tshMenu());
    EXPECT_TRUE(codes().isEmpty());
    clickGamesTile();
    QTRY_COMPARE_WITH_TIMEOUT(codes(), QStringList {QStringLiteral("CUSA05555")}, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!library.isScanRunning(), 10000);
    // The flag is cleared by the scan it caused.
    EXPECT_FALSE(window.scanOnNextOpening());

    // Once only: a package added meanwhile waits for "Find Game".
    makeFolder(QStringLiteral("new"), {QStringLiteral("CUSA06666")});
    window.showMenu();
    clickGamesTile();
    EXPECT_FALSE(library.isScanRunning());
    EXPECT_EQ(codes().size(), 1);
}

TEST_F(GamesFlowTest, ARunKeepsTheSelectedTitleAndTheSidePanel)
{
    const QString chosen = QStringLiteral("CUSA03333");
    configureFolder(1,
                    makeFolder(QStringLiteral("ps4 games"),
                               {QStringLiteral("CUSA01111"), QStringLiteral("CUSA02222"), chosen,
                                QStringLiteral("CUSA04444")}));
    clickGamesTile();
    // isBusy waits for the lookups as well as the walk, so all four rows are settled before the
    // click.
    QTRY_VERIFY_WITH_TIMEOUT(!library.isBusy() && codes().size() == 4, 20000);
    GamesPage *g = window.tshPs4();
    QTableView *view = child<QTableView>(g, "cxGrid1DBTableView1");
    const QLabel *panelCode = child<QLabel>(g, "lblListCode");
    // The view shows proxy rows, so the current row is read back through the proxy's code column.
    auto selectedCode = [&]() {
        const QModelIndex current = view->selectionModel()->currentIndex();
        return current.isValid()
            ? g->proxy()->index(current.row(), GameTableModel::ColCode).data().toString()
            : QString();
    };
    // The chosen title's proxy row is searched rather than assumed, since the proxy's order need
    // not match the folder's.
    int chosenRow = -1;
    for (int r = 0; r < g->proxy()->rowCount(); ++r) {
        if (g->proxy()->index(r, GameTableModel::ColCode).data().toString() == chosen)
            chosenRow = r;
    }
    ASSERT_GE(chosenRow, 0);
    const QModelIndex cell = g->proxy()->index(chosenRow, GameTableModel::ColTitle);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    ASSERT_EQ(selectedCode(), chosen);
    ASSERT_EQ(panelCode->text(), chosen);

    // Between every two events of the runs below: the side panel shows the
    // chosen title all along, and the list selects it or, while its row is
    // not back yet, nothing.
    QStringList strayed;
    QTimer sampler;
    // A zero interval fires whenever the event loop is idle, which samples the panel and selection
    // between events of the runs.
    sampler.setInterval(0);
    QObject::connect(&sampler, &QTimer::timeout, [&]() {
        QString seen;
        if (panelCode->text() != chosen)
            seen = QStringLiteral("panel ") + panelCode->text();
        else if (const QString s = selectedCode(); !s.isEmpty() && s != chosen)
            seen = QStringLiteral("selection ") + s;
        // Only changes are recorded, with repeats of the last entry collapsed, so a long stray
        // shows once.
        if (!seen.isEmpty() && (strayed.isEmpty() || strayed.constLast() != seen))
            strayed << seen;
    });
    QSignalSpy rowsWritten(dm.cdsPs4(), &Table::rowChanged);
    QSignalSpy refilled(dm.cdsPs4(), &Table::reset);
    sampler.start();

    // A new scan empties the rows, refills them and looks every title up again.
    QSignalSpy scanned(&library, &GameLibrary::scanFinished);
    child<QPushButton>(g, "btnLoad")->click();
    // scanFinished may already have fired during the click; the count check avoids waiting for a
    // second signal.
    ASSERT_TRUE(scanned.count() > 0 || scanned.wait(20000));
    QTRY_VERIFY_WITH_TIMEOUT(!library.isBusy(), 20000);
    // "Check this title now" of another title.
    ASSERT_TRUE(library.RecheckGame(QStringLiteral("CUSA01111")));
    QTRY_VERIFY_WITH_TIMEOUT(!library.isBusy(), 20000);
    sampler.stop();

    EXPECT_GT(refilled.count(), 0);
    EXPECT_GE(rowsWritten.count(), 5); // four lookups and the re-check wrote their rows
    EXPECT_TRUE(strayed.isEmpty()) << strayed.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(selectedCode(), chosen);
    EXPECT_EQ(panelCode->text(), chosen);
    EXPECT_EQ(dm.cdsPs4()->text(QStringLiteral("code")), chosen); // Game Info acts on it
}
