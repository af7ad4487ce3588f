/*
 * These tests drive the games page itself: the filter combo and its values, package findings and
 * the file list, the Game Info panel for each state, footer labels, the Back steps, double click,
 * the buttons that open pages, switching between table and cards, stopping, and text shown as
 * written. The fixture only shows the page, and a test attaches a PS4 table through attachWith
 * when it needs rows, so some tests run the page with no table at all. Emitted requests are
 * counted with QSignalSpy, and opened URLs are captured by DesktopOpenRecorder instead of
 * launched.
 */
#include "childwidget.h"
#include "gamerows.h"
#include "tempapphome.h"

#include "foundation/datamodule.h"
#include "foundation/gamestate.h"
#include "foundation/table.h"
#include "platform/desktopopen.h"
#include "shell/games/gamemodel.h"
#include "shell/games/gameproxymodel.h"
#include "shell/games/gamespage.h"
#include "shell/look/activityindicator.h"
#include "shell/look/messagebox.h"
#include "shell/look/plaintooltip.h"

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
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// The page is created empty; rows come only from attachWith.
class GamesPageTest : public ::testing::Test
{
protected:
    // Shown but not attached, so a test can check the page with no table.
    void SetUp() override
    {
        page.resize(900, 600);
        page.show();
    }
    // Appends, makes the first row current, then attaches; rows appended after this reach the page
    // through the live table.
    void attachWith(std::initializer_list<GameRow> rows)
    {
        for (const GameRow &r : rows)
            appendGame(table, r);
        table->first();
        page.attach(table);
    }
    // Returns -1 if no item has that text, so callers assert or check the result.
    int filterIndexOf(const char *text) const
    {
        return child<QComboBox>(&page, "cmbFilter")->findText(QLatin1String(text));
    }

    // Built in declaration order: the app home before the data module, and dm before the table it
    // creates; the page is destroyed first.
    TempAppHome home;
    TMyDataModule dm;
    Table *table = dm.createPs4();
    GamesPage page;
};

// For a single-digit i this gives a 9-character ID such as CUSA00003; the tests pass 0 to 5.
QString gid(int i)
{
    return QStringLiteral("CUSA0000%1").arg(i);
}

} // namespace

// Each filter item must show one state's rows, set the Check Update button and the footer, and
// leave the table unfiltered.
TEST_F(GamesPageTest, FilterShowsOneStateAndDrivesCheckUpdate)
{
    // States 0, 0, 1, 2, 5; gid(3) passes false and true as its third and fourth fields, which its
    // Error tooltip reflects.
    attachWith({{gid(0), 0}, {gid(1), 0}, {gid(2), 1}, {gid(3), 2, false, true}, {gid(4), 5}});
    struct Case
    {
        const char *item;
        int rows;
        bool checkUpdate;
        const char *tooltip; // of the first row's state
    };
    // Is Update holds the two state-0 rows; no row has state 4, so Not Found shows 0; the state-5
    // row appears only under All: 5 rows.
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
        // The page's model narrows with the filter while the table itself stays unfiltered.
        EXPECT_EQ(page.model()->rowCount(), c.rows);
        // Check Update is disabled only in the case that shows no rows.
        EXPECT_EQ(child<QPushButton>(&page, "btnSyncGame")->isEnabled(), c.checkUpdate);
        EXPECT_EQ(child<QLabel>(&page, "footerCount")->text(), QString::number(c.rows));
        if (c.tooltip) {
            // The tooltip is read from the first shown row's state cell.
            EXPECT_EQ(page.model()->index(0, GameTableModel::ColState).data(Qt::ToolTipRole),
                      QLatin1String(c.tooltip));
        }
    };
    for (const Case &c : cases)
        check(c);
    // The filter works on the page side; the table has no filter of its own.
    EXPECT_FALSE(table->isFiltered());

    // A title the catalogue does not know is what "Not Found" selects.
    appendGame(table, GameRow(gid(5), 4, false));
    check({"Not Found", 1, true, "Not in the catalogue"});
}

// Checks that the filter combo lists six items in a fixed order, each with its data value and an
// icon.
TEST_F(GamesPageTest, FilterListOrderValuesAndIcons)
{
    const char *texts[] = {"All", "Is Update", "No Update", "Not Found", "Error", "With findings"};
    // All is -1 and With findings is -2; the others carry the state number they select: 0, 1, 4
    // and 2.
    const int values[] = {-1, 0, 1, 4, 2, -2};
    const QComboBox *filter = child<QComboBox>(&page, "cmbFilter");
    ASSERT_EQ(filter->count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(filter->itemText(i), QLatin1String(texts[i]));
        EXPECT_EQ(filter->itemData(i).toInt(), values[i]);
        // Items without a picture keep its room, so the texts line up.
        EXPECT_FALSE(filter->itemIcon(i).isNull());
    }
}

// "With findings" shows the titles whose package files have findings, Game
// Info lists a title's files, the footer tells what the older copies take.
TEST_F(GamesPageTest, FindingsFilterFilesAndOlderCopies)
{
    // Three rows: gid(1) and gid(2) get package files below, and gid(0) gets none.
    attachWith({{gid(0), 0}, {gid(1), 1}, {gid(2), 0}});
    PackageFile game;
    game.titleId = gid(1);
    game.path = QStringLiteral("/lib/a.pkg");
    game.version = QStringLiteral("01.05"); // the game holds a newer patch than b.pkg
    // 1 << 30 bytes = 1 GiB.
    game.bytes = qint64(1) << 30;
    PackageFile old = game;
    old.path = QStringLiteral("/lib/b.pkg");
    old.kind = PackageKind::Patch;
    old.version = QStringLiteral("01.02");
    old.findings = PackageFinding::Superseded;
    // 3 << 29 bytes = 1,610,612,736 = 1.5 GiB, the size the footer must report for this one older
    // copy.
    old.bytes = qint64(3) << 29;
    PackageFile other = game;
    other.titleId = gid(2);
    other.path = QStringLiteral("/lib/c.pkg");
    other.findings = PackageFinding::Unreadable; // its only copy
    // The three files are handed to the page after attach.
    page.setPackageFiles({game, old, other});

    // The row of a title whose only copy could not be read says so; a
    // superseded patch beside a sound game is no row finding.
    for (int row = 0; row < page.model()->rowCount(); ++row) {
        const QModelIndex title = page.model()->index(row, GameTableModel::ColTitle);
        const QString code = page.model()->index(row, GameTableModel::ColCode).data().toString();
        // Only gid(2) carries a row finding; gid(1) gets 0 although one of its files is
        // superseded.
        EXPECT_EQ(title.data(GameTableModel::FindingsRole).toInt(),
                  code == gid(2) ? PackageFinding::Unreadable : 0)
            << code.toStdString();
    }

    const QLabel *older = child<QLabel>(&page, "lblOlderCopies");
    EXPECT_FALSE(older->isHidden());
    // "cop" matches both "copy" and "copies".
    EXPECT_TRUE(older->text().startsWith(QLatin1String("1 older cop")))
        << older->text().toStdString();
    EXPECT_TRUE(older->text().endsWith(QLatin1String("1.5 GiB"))) << older->text().toStdString();

    page.cmbFilterChange(filterIndexOf("With findings"));
    // gid(1) (superseded patch) and gid(2) (unreadable); gid(0) has no files, so it is left out.
    ASSERT_EQ(page.proxy()->rowCount(), 2);
    EXPECT_EQ(page.proxy()->index(0, GameTableModel::ColCode).data().toString(), gid(1));
    page.cmbFilterChange(filterIndexOf("All"));
    EXPECT_EQ(page.proxy()->rowCount(), 3);

    ASSERT_TRUE(table->locate(QStringLiteral("code"), gid(1)));
    // Opens Game Info for gid(1), the row located above.
    page.btnGameInfoClick();
    const QTreeWidget *files = child<QTreeWidget>(&page, "twPackageFiles");
    // a.pkg and b.pkg; the patch is item 1, and its columns are name, kind, version, then findings
    // in column 4.
    ASSERT_EQ(files->topLevelItemCount(), 2);
    const QTreeWidgetItem *patch = files->topLevelItem(1);
    EXPECT_EQ(patch->text(0), QStringLiteral("b.pkg"));
    EXPECT_EQ(patch->text(1), QStringLiteral("patch"));
    EXPECT_EQ(patch->text(2), QStringLiteral("01.02"));
    EXPECT_EQ(patch->text(4), QStringLiteral("superseded"));
}

// Checks that changing the filter with no table attached leaves Check Update disabled.
TEST_F(GamesPageTest, FilterWithoutTableDisablesCheckUpdate)
{
    page.cmbFilterChange(filterIndexOf("Is Update"));
    EXPECT_FALSE(child<QPushButton>(&page, "btnSyncGame")->isEnabled());
}

// For each state and flag combination, checks whether Game Info requests a sync, which picture and
// indicator show, and what each label says.
TEST_F(GamesPageTest, GameInfoOnEachState)
{
    // Input state, found and error flags, then the expected sync request, up-to-date picture,
    // outdated picture and activity indicator.
    struct Case
    {
        int state;
        bool found;
        bool error;
        bool sync;
        bool upToDate, expired, indicator;
    };
    // States 2 to 5 request a sync when found and without error; state 0 shows only the up-to-date
    // picture, state 1 only the outdated one, and state 3 alone runs the indicator.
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
        // Each case starts from an empty table and attaches again with its one row.
        table->emptyTable();
        GameRow row {QStringLiteral("CUSA01234"), c.state, c.found, c.error};
        row.localVersion = QStringLiteral("01.02");
        row.lastPatch = QStringLiteral("01.07");
        row.path = folder.path();
        attachWith({row});
        // Returns to the list, since the previous case left Game Info open.
        page.showGameList();
        // Both buttons are shown first, so the checks below prove that Game Info hides them.
        child<QPushButton>(&page, "btnLoad")->show();
        child<QPushButton>(&page, "btnGameInfo")->show();

        // Made per case, so it counts only this case's requests.
        QSignalSpy sync(&page, &GamesPage::syncGameRequested);
        page.btnGameInfoClick();
        ASSERT_EQ(sync.count(), c.sync ? 1 : 0);
        if (c.sync) {
            EXPECT_EQ(sync.at(0).at(0).toString(), QStringLiteral("CUSA01234"));
        }
        EXPECT_TRUE(page.isGameInfoShown());
        EXPECT_FALSE(child<QPushButton>(&page, "btnGameInfo")->isVisible());
        EXPECT_FALSE(child<QPushButton>(&page, "btnLoad")->isVisible());
        // "Title ID:" shows the title ID.
        EXPECT_EQ(child<QLabel>(&page, "lblTitleID")->text(), QStringLiteral("CUSA01234"));
        EXPECT_EQ(child<QLabel>(&page, "lblRegion")->text(), QStringLiteral("EUR"));
        EXPECT_EQ(child<QLabel>(&page, "lblLocalVersion")->text(), QStringLiteral("01.02"));
        // "01.07" of a title the catalogue does not know is no version to read.
        EXPECT_EQ(child<QLabel>(&page, "lblLastVersion")->text(),
                  c.state == 4 || !c.found ? QStringLiteral("\u2014") : QStringLiteral("01.07"));
        EXPECT_EQ(child<QLabel>(&page, "lblLocalPath")->text(), folder.path());
        // The path tooltip must equal plainToolTip of the path.
        EXPECT_EQ(child<QLabel>(&page, "lblLocalPath")->toolTip(), plainToolTip(folder.path()));
        EXPECT_EQ(child<QToolButton>(&page, "sbOpenPathGame")->toolTip(),
                  plainToolTip(folder.path()));
        EXPECT_EQ(child<QLabel>(&page, "imgIsUpdate")->isVisible(), c.upToDate);
        EXPECT_EQ(child<QLabel>(&page, "imgIsExpired")->isVisible(), c.expired);
        const ActivityIndicator *indicator = child<ActivityIndicator>(&page, "aiGameInfo");
        EXPECT_EQ(indicator->isVisible(), c.indicator);
        EXPECT_EQ(indicator->isAnimating(), c.indicator);
        // The state in words, under the pictures.
        EXPECT_EQ(child<QLabel>(&page, "lblGameState")->text(), gameStateMeaning(c.state));
    }
}

// The footer label for unrecognised files: hidden with none, lists them in its tooltip and on a
// click, and hides again when the list empties.
TEST_F(GamesPageTest, FooterTellsTheFilesNotRecognised)
{
    attachWith({{gid(1), 0}});
    const QLabel *notRecognised = child<QLabel>(&page, "lblNotRecognised");
    EXPECT_FALSE(notRecognised->isVisible());
    const QStringList files
        = {QStringLiteral("/games/notes-CUS.pkg"), QStringLiteral("/games/backup.pkg"),
           QStringLiteral("/games/Some Game.pkg")};
    // Three paths that the page is told it could not recognise.
    page.setNotRecognised(files);
    EXPECT_TRUE(notRecognised->isVisible()); // its words: test_language.cpp
    for (const QString &f : files)
        EXPECT_TRUE(notRecognised->toolTip().contains(f));
    // A click opens the list.
    MessageBox::clearShownTexts();
    // child returned a const pointer here, and mouseClick needs a non-const one.
    QTest::mouseClick(const_cast<QLabel *>(notRecognised), Qt::LeftButton);
    ASSERT_EQ(MessageBox::shownTexts().size(), 1);
    for (const QString &f : files)
        EXPECT_TRUE(MessageBox::shownTexts().at(0).contains(f));
    // An empty list must hide the label again.
    page.setNotRecognised({});
    EXPECT_FALSE(notRecognised->isVisible());
}

// Checks that after the row's state changes, the Game Info picture follows while the version label
// keeps its old text.
TEST_F(GamesPageTest, GameInfoPicturesFollowTheRowsNewState)
{
    attachWith({{gid(1), 2}});
    // Opened on a state-2 row, so the up-to-date picture starts hidden.
    page.btnGameInfoClick();
    EXPECT_FALSE(child<QLabel>(&page, "imgIsUpdate")->isVisible());
    // The sync's completion writes the row; the labels stay, the picture follows.
    table->edit();
    table->setValue(QStringLiteral("state"), 0);
    table->setValue(QStringLiteral("LastPatch"), QStringLiteral("09.99"));
    table->post();
    EXPECT_TRUE(child<QLabel>(&page, "imgIsUpdate")->isVisible());
    // The label keeps its earlier text and does not show the posted "09.99".
    EXPECT_EQ(child<QLabel>(&page, "lblLastVersion")->text(), QStringLiteral("01.00"));
}

// Checks that Game Info on an empty table requests no sync and clears every label.
TEST_F(GamesPageTest, GameInfoOnEmptyTableClearsLabelsAndStartsNothing)
{
    // Attaches a table with no rows.
    page.attach(table);
    QSignalSpy sync(&page, &GamesPage::syncGameRequested);
    page.btnGameInfoClick();
    EXPECT_EQ(sync.count(), 0);
    for (const char *name :
         {"lblTitleID", "lblRegion", "lblLocalVersion", "lblLastVersion", "lblLocalPath"})
        EXPECT_TRUE(child<QLabel>(&page, name)->text().isEmpty()) << name;
}

// The first Back only closes Game Info and restores the bottom bar; the second asks for the menu.
TEST_F(GamesPageTest, BackFromGameInfoRestoresTheBottomBarThenLeavesForTheMenu)
{
    attachWith({{gid(1), 0}});
    page.btnGameInfoClick();
    QSignalSpy menu(&page, &GamesPage::menuRequested);
    page.backClick();
    EXPECT_FALSE(page.isGameInfoShown());
    EXPECT_EQ(menu.count(), 0);
    EXPECT_TRUE(child<QPushButton>(&page, "btnLoad")->isVisible());
    EXPECT_TRUE(child<QPushButton>(&page, "btnGameInfo")->isVisible());
    EXPECT_FALSE(child<QPushButton>(&page, "btnSyncGame")->isVisible());
    // Load must sit to the left of Game Info.
    EXPECT_LT(child<QPushButton>(&page, "btnLoad")->x(),
              child<QPushButton>(&page, "btnGameInfo")->x());
    page.backClick();
    EXPECT_EQ(menu.count(), 1);
}

// Checks that a double click opens Game Info and requests a sync only while the Game Info button
// is enabled.
TEST_F(GamesPageTest, DoubleClickRunsGameInfoOnlyWhileItIsEnabled)
{
    // State 2, so opening Game Info also requests one sync.
    attachWith({{gid(1), 2}});
    QSignalSpy sync(&page, &GamesPage::syncGameRequested);
    QPushButton *gameInfo = child<QPushButton>(&page, "btnGameInfo");
    QTableView *view = child<QTableView>(&page, "cxGrid1DBTableView1");
    gameInfo->setEnabled(false); // a sync is running
    const QModelIndex cell = page.proxy()->index(0, GameTableModel::ColTitle);
    // A double click on the title cell while the button is disabled must do nothing.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    EXPECT_FALSE(page.isGameInfoShown());
    EXPECT_EQ(sync.count(), 0);

    gameInfo->setEnabled(true);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    EXPECT_TRUE(page.isGameInfoShown());
    EXPECT_EQ(sync.count(), 1);
}

// The download cells open the catalogue page of each row's platform, the folder cells open the
// row's folder, and a click makes its row current.
TEST_F(GamesPageTest, DownloadAndFolderButtonsOpenTheRowsPages)
{
    ScopedEnv catalogue("VARNOCK_PS4_CATALOGUE", QStringLiteral("https://ps4.example"));
    ScopedEnv ps5Catalogue("VARNOCK_PS5_CATALOGUE", QStringLiteral("https://ps5.example"));
    QTemporaryDir folderA, folderB;
    GameRow b {gid(2), 0};
    b.path = folderB.path();
    GameRow a {gid(1), 0};
    a.path = folderA.path();
    // The table order is gid(1), gid(2), PPSA12345; b is declared first but appended second.
    attachWith({a, b, {QStringLiteral("PPSA12345"), 0}});
    DesktopOpenRecorder opened;

    QTableView *view = child<QTableView>(&page, "cxGrid1DBTableView1");
    auto click = [&](int row, int column) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(page.proxy()->index(row, column)).center());
    };
    // View row 1 is gid(2), so the PS4 page for CUSA00002 opens.
    click(1, GameTableModel::ColDownload);
    click(2, GameTableModel::ColDownload); // a PS5 title: the PS5 catalogue
    click(0, GameTableModel::ColFolder);
    ASSERT_EQ(opened.opened().size(), 3);
    EXPECT_EQ(opened.opened().at(0), QUrl(QStringLiteral("https://ps4.example/CUSA00002")));
    EXPECT_EQ(opened.opened().at(1), QUrl(QStringLiteral("https://ps5.example/PPSA12345")));
    EXPECT_EQ(opened.opened().at(2), QUrl::fromLocalFile(folderA.path()));
    // The last click was on row 0, gid(1).
    EXPECT_EQ(table->text(QStringLiteral("code")), gid(1)); // the clicked row became current

    page.btnGameInfoClick();
    // Game Info is open on gid(1), so its folder button opens folderA again.
    child<QToolButton>(&page, "sbOpenPathGame")->click();
    ASSERT_EQ(opened.opened().size(), 4);
    EXPECT_EQ(opened.opened().at(3), QUrl::fromLocalFile(folderA.path()));
}

// The table cursor, the grid's current row and a clicked card stay in step, and detach empties the
// model and the footer.
TEST_F(GamesPageTest, ViewsAndBoundTextsFollowTheCurrentRow)
{
    attachWith({{gid(1), 0}, {gid(2), 1}, {gid(3), 0}});
    ASSERT_TRUE(table->locate(QStringLiteral("code"), gid(3)));
    QTableView *view = child<QTableView>(&page, "cxGrid1DBTableView1");
    QListView *cards = child<QListView>(&page, "cxGrid1DBLayoutView1");
    QCheckBox *gridView = child<QCheckBox>(&page, "chGridView");
    // gid(3) is the third row, view row 2.
    EXPECT_EQ(view->currentIndex().row(), 2);

    // Clicking a card makes its row current in the table.
    gridView->click();
    ASSERT_TRUE(cards->isVisible());
    EXPECT_FALSE(view->isVisible());
    // Card row 1 is gid(2).
    const QModelIndex card = page.proxy()->index(1, GameTableModel::ColCode);
    QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, cards->visualRect(card).center());
    EXPECT_EQ(table->text(QStringLiteral("code")), gid(2));
    gridView->click();
    EXPECT_TRUE(view->isVisible());
    // Back in the table view, the row picked on the cards is current.
    EXPECT_EQ(view->currentIndex().row(), 1);

    page.detach(); // as a scan run does
    // After detach the model has no rows and the footer says 0.
    EXPECT_EQ(page.model()->rowCount(), 0);
    EXPECT_EQ(child<QLabel>(&page, "footerCount")->text(), QStringLiteral("0"));
}

// Escape and the Stop button emit stopRequested only while Stop is visible.
TEST_F(GamesPageTest, StopButtonAndEscapeWhileBusy)
{
    QSignalSpy stop(&page, &GamesPage::stopRequested);
    QTableView *view = child<QTableView>(&page, "cxGrid1DBTableView1");
    QPushButton *btnStop = child<QPushButton>(&page, "btnStop");
    // The window must be active for the key click to reach the focused grid.
    page.activateWindow();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(stop.count(), 0) << "nothing to stop";
    EXPECT_FALSE(btnStop->isVisible());

    page.setStopVisible(true);
    EXPECT_TRUE(btnStop->isVisible());
    // With Stop visible, Escape and the button each emit once: 1, then 2.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(stop.count(), 1);
    btnStop->click();
    EXPECT_EQ(stop.count(), 2);
    page.setStopVisible(false);
    EXPECT_FALSE(btnStop->isVisible());
}

// A title from the catalogue or the shared cache is text: markup in it shows
// as written and never loads a local picture.
TEST_F(GamesPageTest, OutsideTextIsShownAsWritten)
{
    // An image tag and bold markup that would render as HTML if the label read it as rich text.
    const QString markup = QStringLiteral("<img src=\"/local/file.png\"><b>X</b>");
    GameRow row {gid(1)};
    row.title = markup;
    // Markup in the path too, which shows in the path labels.
    row.path = QStringLiteral("/games/<i>a</i>");
    attachWith({row});
    page.showGameList();

    auto *title = page.findChild<QLabel *>(QStringLiteral("lblGameTitle"));
    ASSERT_TRUE(title);
    // The text is kept verbatim and shown as plain text.
    EXPECT_EQ(title->text(), markup);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    for (const char *name : {"lblListCode", "lblRegion", "lblLocalPath", "lblTitleID"}) {
        auto *label = page.findChild<QLabel *>(QLatin1String(name));
        ASSERT_TRUE(label) << name;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
    }

    const QModelIndex cell = page.model()->index(0, GameTableModel::ColTitle);
    const QString tip = cell.data(Qt::ToolTipRole).toString();
    // The tooltip is rich text, yet rendered as HTML it reads back exactly as the raw markup, so
    // the markup was escaped.
    ASSERT_TRUE(Qt::mightBeRichText(tip));
    QTextDocument shown;
    shown.setHtml(tip);
    EXPECT_EQ(shown.toPlainText(), markup);
    // plainToolTip of an empty string is empty.
    EXPECT_TRUE(plainToolTip(QString()).isEmpty());
}
