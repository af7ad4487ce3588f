#include "gamerows.h"
#include "tempapphome.h"

#include "foundation/datamodule.h"
#include "foundation/gamestate.h"
#include "foundation/table.h"
#include "platform/desktopopen.h"
#include "shell/activityindicator.h"
#include "shell/gamemodel.h"
#include "shell/gameproxymodel.h"
#include "shell/gamespage.h"
#include "shell/plaintooltip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class GamesPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        page.resize(900, 600);
        page.show();
    }
    void attachWith(std::initializer_list<GameRow> rows)
    {
        for (const GameRow &r : rows)
            appendGame(table, r);
        table->first();
        page.attach(table);
    }
    int filterIndexOf(const char *text) const
    {
        return page.cmbFilter()->findText(QLatin1String(text));
    }

    TempAppHome home;
    TMyDataModule dm;
    Table *table = dm.createPs4();
    GamesPage page;
};

QString gid(int i)
{
    return QStringLiteral("CUSA0000%1").arg(i);
}

} // namespace

TEST_F(GamesPageTest, FilterShowsOneStateAndDrivesCheckUpdate)
{
    attachWith({{gid(0), 0}, {gid(1), 0}, {gid(2), 1}, {gid(3), 2, false, true}, {gid(4), 5}});
    struct Case
    {
        const char *item;
        int rows;
        bool checkUpdate;
        const char *tooltip; // of the first row's state
    };
    const Case cases[] = {
        {"Is Update", 2, true, "Up to date"},
        {"No Update", 1, true, "A newer version is available"},
        {"Not Found", 0, false, nullptr},
        {"Error", 1, true, "Could not be checked: the catalogue did not answer. Try again."},
        {"All", 5, true, "Up to date"},
    };
    auto check = [&](const Case &c) {
        SCOPED_TRACE(c.item);
        const int index = filterIndexOf(c.item);
        ASSERT_GE(index, 0);
        page.cmbFilterChange(index);
        EXPECT_EQ(page.model()->rowCount(), c.rows);
        EXPECT_EQ(page.findChild<QPushButton *>(QStringLiteral("btnSyncGame"))->isEnabled(),
                  c.checkUpdate);
        EXPECT_EQ(page.footerCount()->text(), QString::number(c.rows));
        if (c.tooltip) {
            EXPECT_EQ(page.model()->index(0, GameTableModel::ColState).data(Qt::ToolTipRole),
                      QLatin1String(c.tooltip));
        }
    };
    for (const Case &c : cases)
        check(c);
    EXPECT_FALSE(table->isFiltered());

    // A title the catalogue does not know is what "Not Found" selects.
    appendGame(table, GameRow(gid(5), 4, false));
    check({"Not Found", 1, true, "Not in the catalogue"});
}

TEST_F(GamesPageTest, FilterListOrderValuesAndIcons)
{
    const char *texts[] = {"All", "Is Update", "No Update", "Not Found", "Error"};
    const int values[] = {-1, 0, 1, 4, 2};
    ASSERT_EQ(page.cmbFilter()->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(page.cmbFilter()->itemText(i), QLatin1String(texts[i]));
        EXPECT_EQ(page.cmbFilter()->itemData(i).toInt(), values[i]);
        EXPECT_EQ(page.cmbFilter()->itemIcon(i).isNull(), i == 0);
    }
}

TEST_F(GamesPageTest, FilterWithoutTableDisablesCheckUpdate)
{
    page.cmbFilterChange(filterIndexOf("Is Update"));
    EXPECT_FALSE(page.findChild<QPushButton *>(QStringLiteral("btnSyncGame"))->isEnabled());
}

TEST_F(GamesPageTest, GameInfoOnEachState)
{
    struct Case
    {
        int state;
        bool found;
        bool error;
        bool sync;
        bool upToDate, expired, indicator;
    };
    const Case cases[] = {
        {0, true, false, false, true, false, false},   {1, true, false, false, false, true, false},
        {2, true, false, true, false, false, false},   {3, true, false, true, false, false, true},
        {4, true, false, true, false, false, false},   {5, true, false, true, false, false, false},
        {2, false, false, false, false, false, false}, // unknown title: nothing to ask
        {2, true, true, false, false, false, false}, // catalogue unreachable
    };
    QTemporaryDir folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "state " << c.state << " found " << c.found << " error " << c.error);
        table->emptyTable();
        GameRow row {QStringLiteral("CUSA01234"), c.state, c.found, c.error};
        row.localVersion = QStringLiteral("01.02");
        row.lastPatch = QStringLiteral("01.07");
        row.path = folder.path();
        attachWith({row});
        page.showGameList();
        page.findChild<QPushButton *>(QStringLiteral("btnLoad"))->show();
        page.btnGameInfo()->show();

        QSignalSpy sync(&page, &GamesPage::syncGameRequested);
        page.btnGameInfoClick();
        ASSERT_EQ(sync.count(), c.sync ? 1 : 0);
        if (c.sync) {
            EXPECT_EQ(sync.at(0).at(0).toString(), QStringLiteral("CUSA01234"));
        }
        EXPECT_TRUE(page.isGameInfoShown());
        EXPECT_FALSE(page.btnGameInfo()->isVisible());
        EXPECT_FALSE(page.findChild<QPushButton *>(QStringLiteral("btnLoad"))->isVisible());
        // "Title ID:" shows the title ID.
        EXPECT_EQ(page.lblTitleID()->text(), QStringLiteral("CUSA01234"));
        EXPECT_EQ(page.lblRegion()->text(), QStringLiteral("EUR"));
        EXPECT_EQ(page.lblLocalVersion()->text(), QStringLiteral("01.02"));
        EXPECT_EQ(page.lblLastVersion()->text(), QStringLiteral("01.07"));
        EXPECT_EQ(page.lblLocalPath()->text(), folder.path());
        EXPECT_EQ(page.lblLocalPath()->toolTip(), plainToolTip(folder.path()));
        EXPECT_EQ(page.sbOpenPathGame()->toolTip(), plainToolTip(folder.path()));
        EXPECT_EQ(page.imgIsUpdate()->isVisible(), c.upToDate);
        EXPECT_EQ(page.imgIsExpired()->isVisible(), c.expired);
        EXPECT_EQ(page.aiGameInfo()->isVisible(), c.indicator);
        EXPECT_EQ(page.aiGameInfo()->isAnimating(), c.indicator);
        // The state in words, under the pictures.
        EXPECT_EQ(page.lblGameState()->text(), gameStateMeaning(c.state));
    }
}

TEST_F(GamesPageTest, FooterTellsTheFilesNotRecognised)
{
    attachWith({{gid(1), 0}});
    EXPECT_FALSE(page.lblNotRecognised()->isVisible());
    const QStringList files
        = {QStringLiteral("/games/notes-CUS.pkg"), QStringLiteral("/games/backup.pkg"),
           QStringLiteral("/games/Some Game.pkg")};
    page.setNotRecognised(files);
    EXPECT_TRUE(page.lblNotRecognised()->isVisible());
    EXPECT_EQ(page.lblNotRecognised()->text(), QStringLiteral("3 files not recognised"));
    for (const QString &f : files)
        EXPECT_TRUE(page.lblNotRecognised()->toolTip().contains(f));
    page.setNotRecognised({files.first()});
    EXPECT_EQ(page.lblNotRecognised()->text(), QStringLiteral("1 file not recognised"));
    page.setNotRecognised({});
    EXPECT_FALSE(page.lblNotRecognised()->isVisible());
}

TEST_F(GamesPageTest, GameInfoPicturesFollowTheRowsNewState)
{
    attachWith({{gid(1), 2}});
    page.btnGameInfoClick();
    EXPECT_FALSE(page.imgIsUpdate()->isVisible());
    // The sync's completion writes the row; the labels stay, the picture follows.
    table->edit();
    table->setValue(QStringLiteral("state"), 0);
    table->setValue(QStringLiteral("LastPatch"), QStringLiteral("09.99"));
    table->post();
    EXPECT_TRUE(page.imgIsUpdate()->isVisible());
    EXPECT_EQ(page.lblLastVersion()->text(), QStringLiteral("01.00"));
}

TEST_F(GamesPageTest, GameInfoOnEmptyTableClearsLabelsAndStartsNothing)
{
    page.attach(table);
    QSignalSpy sync(&page, &GamesPage::syncGameRequested);
    page.btnGameInfoClick();
    EXPECT_EQ(sync.count(), 0);
    for (QLabel *l : {page.lblTitleID(), page.lblRegion(), page.lblLocalVersion(),
                      page.lblLastVersion(), page.lblLocalPath()})
        EXPECT_TRUE(l->text().isEmpty());
}

TEST_F(GamesPageTest, BackFromGameInfoRestoresTheBottomBarThenLeavesForTheMenu)
{
    attachWith({{gid(1), 0}});
    page.btnGameInfoClick();
    QSignalSpy menu(&page, &GamesPage::menuRequested);
    page.backClick();
    EXPECT_FALSE(page.isGameInfoShown());
    EXPECT_EQ(menu.count(), 0);
    EXPECT_TRUE(page.findChild<QPushButton *>(QStringLiteral("btnLoad"))->isVisible());
    EXPECT_TRUE(page.btnGameInfo()->isVisible());
    EXPECT_FALSE(page.findChild<QPushButton *>(QStringLiteral("btnSyncGame"))->isVisible());
    EXPECT_LT(page.findChild<QPushButton *>(QStringLiteral("btnLoad"))->x(),
              page.btnGameInfo()->x());
    page.backClick();
    EXPECT_EQ(menu.count(), 1);
}

TEST_F(GamesPageTest, DoubleClickRunsGameInfoOnlyWhileItIsEnabled)
{
    attachWith({{gid(1), 2}});
    QSignalSpy sync(&page, &GamesPage::syncGameRequested);
    page.btnGameInfo()->setEnabled(false); // a sync is running
    const QModelIndex cell = page.proxy()->index(0, GameTableModel::ColTitle);
    QTest::mouseDClick(page.tableView()->viewport(), Qt::LeftButton, {},
                       page.tableView()->visualRect(cell).center());
    EXPECT_FALSE(page.isGameInfoShown());
    EXPECT_EQ(sync.count(), 0);

    page.btnGameInfo()->setEnabled(true);
    QTest::mouseDClick(page.tableView()->viewport(), Qt::LeftButton, {},
                       page.tableView()->visualRect(cell).center());
    EXPECT_TRUE(page.isGameInfoShown());
    EXPECT_EQ(sync.count(), 1);
}

TEST_F(GamesPageTest, DownloadAndFolderButtonsOpenTheRowsPages)
{
    ScopedEnv catalogue("VARNOCK_PS4_CATALOGUE", QStringLiteral("https://ps4.example"));
    QTemporaryDir folderA, folderB;
    GameRow ps5 {gid(2), 0};
    ps5.path = folderB.path();
    GameRow a {gid(1), 0};
    a.path = folderA.path();
    attachWith({a, ps5});
    DesktopOpenRecorder opened;

    QTableView *view = page.tableView();
    auto click = [&](int row, int column) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(page.proxy()->index(row, column)).center());
    };
    click(1, GameTableModel::ColDownload);
    click(0, GameTableModel::ColFolder);
    ASSERT_EQ(opened.opened().size(), 2);
    EXPECT_EQ(opened.opened().at(0), QUrl(QStringLiteral("https://ps4.example/CUSA00002")));
    EXPECT_EQ(opened.opened().at(1), QUrl::fromLocalFile(folderA.path()));
    EXPECT_EQ(table->text(QStringLiteral("code")), gid(1)); // the clicked row became current

    page.btnGameInfoClick();
    page.sbOpenPathGame()->click();
    ASSERT_EQ(opened.opened().size(), 3);
    EXPECT_EQ(opened.opened().at(2), QUrl::fromLocalFile(folderA.path()));
}

TEST_F(GamesPageTest, ViewsAndBoundTextsFollowTheCurrentRow)
{
    attachWith({{gid(1), 0}, {gid(2), 1}, {gid(3), 0}});
    ASSERT_TRUE(table->locate(QStringLiteral("code"), gid(3)));
    EXPECT_EQ(page.tableView()->currentIndex().row(), 2);

    // Clicking a card makes its row current in the table.
    page.chGridView()->click();
    ASSERT_TRUE(page.cardView()->isVisible());
    EXPECT_FALSE(page.tableView()->isVisible());
    const QModelIndex card = page.proxy()->index(1, GameTableModel::ColCode);
    QTest::mouseClick(page.cardView()->viewport(), Qt::LeftButton, {},
                      page.cardView()->visualRect(card).center());
    EXPECT_EQ(table->text(QStringLiteral("code")), gid(2));
    page.chGridView()->click();
    EXPECT_TRUE(page.tableView()->isVisible());
    EXPECT_EQ(page.tableView()->currentIndex().row(), 1);

    page.detach(); // as a scan run does
    EXPECT_EQ(page.model()->rowCount(), 0);
    EXPECT_EQ(page.footerCount()->text(), QStringLiteral("0"));
}

TEST_F(GamesPageTest, StopButtonAndEscapeWhileBusy)
{
    QSignalSpy stop(&page, &GamesPage::stopRequested);
    page.activateWindow();
    page.tableView()->setFocus();
    QTest::keyClick(page.tableView(), Qt::Key_Escape);
    EXPECT_EQ(stop.count(), 0) << "nothing to stop";
    EXPECT_FALSE(page.btnStop()->isVisible());

    page.setStopVisible(true);
    EXPECT_TRUE(page.btnStop()->isVisible());
    QTest::keyClick(page.tableView(), Qt::Key_Escape);
    EXPECT_EQ(stop.count(), 1);
    page.btnStop()->click();
    EXPECT_EQ(stop.count(), 2);
    page.setStopVisible(false);
    EXPECT_FALSE(page.btnStop()->isVisible());
}

// A title from the catalogue or the shared cache is text: markup in it shows
// as written and never loads a local picture.
TEST_F(GamesPageTest, OutsideTextIsShownAsWritten)
{
    const QString markup = QStringLiteral("<img src=\"/local/file.png\"><b>X</b>");
    GameRow row {gid(1)};
    row.title = markup;
    row.path = QStringLiteral("/games/<i>a</i>");
    attachWith({row});
    page.showGameList();

    auto *title = page.findChild<QLabel *>(QStringLiteral("lblGameTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), markup);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    for (const char *name : {"lblListCode", "lblRegion", "lblLocalPath", "lblTitleID"}) {
        auto *label = page.findChild<QLabel *>(QLatin1String(name));
        ASSERT_TRUE(label) << name;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
    }

    const QModelIndex cell = page.model()->index(0, GameTableModel::ColTitle);
    const QString tip = cell.data(Qt::ToolTipRole).toString();
    ASSERT_TRUE(Qt::mightBeRichText(tip));
    QTextDocument shown;
    shown.setHtml(tip);
    EXPECT_EQ(shown.toPlainText(), markup);
    EXPECT_TRUE(plainToolTip(QString()).isEmpty());
}
