// The grid as desktop users work it: sorting, the search box, the context
// menu, keys, export, and captions that fit.

#include "../foundation/printers.h"
#include "childwidget.h"
#include "gamerows.h"
#include "tempapphome.h"

#include "admin/csvreader.h"
#include "foundation/datamodule.h"
#include "foundation/savefile.h"
#include "foundation/table.h"
#include "platform/desktopopen.h"
#include "scan/gamecsv.h"
#include "scan/packagefile.h"
#include "shell/games/carddelegate.h"
#include "shell/games/gamecontextmenu.h"
#include "shell/games/gamemodel.h"
#include "shell/games/gameproxymodel.h"
#include "shell/games/gamespage.h"
#include "shell/look/messagebox.h"
#include "shell/look/savefilepicker.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

// One fixture game: its title ID, its display title and its state number; SetUp passes false as
// the third GameRow field only for state 4.
struct Title
{
    // Title ID; its last character also names the row's folder, so "CUSA00003" gets the folder "3"
    // under the temporary directory.
    const char *code;
    // UTF-8 text, read with fromUtf8; the mix of scripts, accents and numbers gives sorting and
    // the search box something to work on.
    const char *title;
    // Written to the "state" field; 4 is also the one value that turns the third GameRow field
    // off.
    int state;
};

// Table order is not the order of any column.
const Title kTitles[] = {
    {"CUSA00003", "Zelda-like Quest", 1}, {"CUSA00001", "ファイナルファンタジー", 0},
    {"CUSA00005", "Pokémon Ñandú", 2},    {"CUSA00002", "Alpha Racing 10", 1},
    {"CUSA00004", "Alpha Racing 9", 0},   {"CUSA00006", "شاهنامه", 4},
};

// Title IDs written as one text, separated by blanks.
QStringList ids(const char *text)
{
    // SkipEmptyParts makes ids("") an empty list and drops doubled blanks, so a case with "" codes
    // expects no rows at all.
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Six rows go into a PS4 table, which is attached to a shown, active page, so that real clicks,
// keys and focus checks reach its widgets.
class GamesGridTest : public ::testing::Test
{
protected:
    // Runs before every test on a fresh fixture.
    void SetUp() override
    {
        // Recorded message box texts are cleared so each test counts only the messages it caused.
        MessageBox::clearShownTexts();
        for (const Title &t : kTitles) {
            GameRow row {QLatin1String(t.code), t.state, t.state != 4};
            row.title = QString::fromUtf8(t.title);
            // The folder is the code's last character, e.g. CUSA00005 → "<temp>/5"; the context
            // menu test expects exactly these paths.
            row.path = folders.path() + QStringLiteral("/") + QLatin1String(t.code).right(1);
            // The folder is created on disk so the row's path names a real directory.
            QDir().mkpath(row.path);
            appendGame(table, row);
        }
        // The first appended row, CUSA00003, is current when the page attaches.
        table->first();
        page.resize(1000, 640);
        page.attach(table);
        page.show();
        // Without an active window, focus never lands on a widget, and the hasFocus and key-click
        // checks would fail.
        QApplication::setActiveWindow(&page);
    }

    // Codes read through the proxy, so the list follows the sort and filter order that the grid
    // shows.
    QStringList shownCodes() const
    {
        QStringList codes;
        for (int r = 0; r < page.proxy()->rowCount(); ++r)
            codes << page.proxy()->index(r, GameTableModel::ColCode).data().toString();
        return codes;
    }
    // A real click 5 px into the section, so the header's own click handling decides the sort
    // rather than a direct sort call.
    void clickHeader(int column)
    {
        // The header is taken from the grid's table view, which is found by object name.
        QHeaderView *header = child<QTableView>(&page, "cxGrid1DBTableView1")->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, 5));
    }
    // Takes view (proxy) rows, not table rows; the selection is cleared first so it holds exactly
    // these rows, and Rows selects whole rows.
    void selectRows(std::initializer_list<int> viewRows)
    {
        QItemSelectionModel *selection
            = child<QTableView>(&page, "cxGrid1DBTableView1")->selectionModel();
        selection->clearSelection();
        for (int r : viewRows)
            selection->select(page.proxy()->index(r, GameTableModel::ColCode),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Reads the table's current record rather than the view, so tests see whether the view's
    // current row moved the table cursor.
    QString currentCode() const { return table->text(QStringLiteral("code")); }

    // Members are built in declaration order and destroyed in reverse: the app home exists before
    // the data module, table is built from dm, and page is destroyed before the table it shows.
    TempAppHome home;
    QTemporaryDir folders;
    TMyDataModule dm;
    Table *table = dm.createPs4();
    GamesPage page;
};

} // namespace

// Cycles the title sort and checks that sorted order survives appends and edits.
TEST_F(GamesGridTest, HeaderClicksSortAndTheOrderHoldsWhileRowsFill)
{
    // Taken before any click: the kTitles order, CUSA00003 00001 00005 00002 00004 00006.
    const QStringList tableOrder = shownCodes();
    clickHeader(GameTableModel::ColTitle);
    // "Alpha Racing 9" (CUSA00004) comes before "Alpha Racing 10" (CUSA00002) because 9 < 10.
    EXPECT_EQ(shownCodes(), ids("CUSA00004 CUSA00002 CUSA00005 CUSA00003 CUSA00006 CUSA00001"))
        << "numbers in titles compare as numbers";
    clickHeader(GameTableModel::ColTitle);
    // The second click sorts descending, and the Japanese title comes first.
    EXPECT_EQ(shownCodes().first(), QStringLiteral("CUSA00001"));
    clickHeader(GameTableModel::ColTitle); // the third click gives the table's order back
    EXPECT_EQ(shownCodes(), tableOrder);

    // Sorted by code, the two new rows must land in their places: CUSA00000 on top and CUSA00009
    // at the end.
    clickHeader(GameTableModel::ColCode);
    appendGame(table, GameRow {QStringLiteral("CUSA00000"), 5});
    appendGame(table, GameRow {QStringLiteral("CUSA00009"), 5});
    EXPECT_EQ(
        shownCodes(),
        ids("CUSA00000 CUSA00001 CUSA00002 CUSA00003 CUSA00004 CUSA00005 CUSA00006 CUSA00009"));
    // 6 fixture rows + 2 appended = 8.
    EXPECT_EQ(child<QLabel>(&page, "footerCount")->text(), QStringLiteral("8"));

    // By state, a row whose state changes moves to its new place.
    clickHeader(GameTableModel::ColState);
    // Makes CUSA00009 current so the edit below changes its state from 5 to 0.
    ASSERT_TRUE(table->locate(QStringLiteral("code"), QStringLiteral("CUSA00009")));
    table->edit();
    table->setValue(QStringLiteral("state"), 0);
    table->post();
    // No header click follows the post, so the row's move into the state-0 group shows the proxy
    // re-sorting by itself.
    EXPECT_EQ(page.proxy()->index(0, GameTableModel::ColState).data(GameTableModel::StateRole), 0);
    // State 0 holds CUSA00001, CUSA00004 and CUSA00009, so the edited row must sit among the first
    // three rows.
    EXPECT_LT(shownCodes().indexOf(QStringLiteral("CUSA00009")), 3);

    // The button columns do not sort.
    clickHeader(GameTableModel::ColFolder);
    // -1 means no sort column, so the click on the folder column left no sort in place.
    EXPECT_EQ(page.proxy()->sortColumn(), -1);
}

// Under the title sort, moving the table cursor moves the grid, and each search and filter pair
// decides the rows, the footer and Export.
TEST_F(GamesGridTest, LocateFilterAndFooterFollowSortingAndSearch)
{
    clickHeader(GameTableModel::ColTitle);
    // In title order CUSA00004, 00002, 00005, 00003, so the located row must become view row 3.
    ASSERT_TRUE(table->locate(QStringLiteral("code"), QStringLiteral("CUSA00003")));
    const QModelIndex current = child<QTableView>(&page, "cxGrid1DBTableView1")->currentIndex();
    EXPECT_EQ(page.proxy()->index(current.row(), GameTableModel::ColCode).data().toString(),
              QStringLiteral("CUSA00003"));
    EXPECT_EQ(current.row(), 3);

    // The search text, a filter item text, and the codes expected in title order.
    struct Case
    {
        const char *search;
        const char *filter;
        const char *codes;
    };
    // "alpha" with Is Update keeps only CUSA00004 (state 0); "cusa0000" with No Update keeps the
    // two state-1 rows; blanks alone filter nothing.
    const Case cases[] = {
        {"alpha", "All", "CUSA00004 CUSA00002"},
        {"alpha", "Is Update", "CUSA00004"},
        {"pokemon", "All", "CUSA00005"}, // without accents
        {"ファイナル", "All", "CUSA00001"},
        {"cusa0000", "No Update", "CUSA00002 CUSA00003"}, // by title ID
        {"  ", "All", "CUSA00004 CUSA00002 CUSA00005 CUSA00003 CUSA00006 CUSA00001"},
        {"nothing like it", "All", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.search);
        // The filter is set through cmbFilterChange on every case, so no case inherits the filter
        // of the case before it.
        page.cmbFilterChange(
            child<QComboBox>(&page, "cmbFilter")->findText(QLatin1String(c.filter)));
        child<QLineEdit>(&page, "edtSearch")->setText(QString::fromUtf8(c.search));
        const QStringList expected = ids(c.codes);
        EXPECT_EQ(shownCodes(), expected);
        // The footer count equals the shown rows, e.g. "2" for the "alpha" case.
        EXPECT_EQ(child<QLabel>(&page, "footerCount")->text(), QString::number(expected.size()));
        // Export is enabled exactly when at least one row is shown.
        EXPECT_EQ(child<QPushButton>(&page, "btnExport")->isEnabled(), !expected.isEmpty());
        // A shown row stays current, so Enter acts on what the user sees.
        if (!expected.isEmpty()) {
            EXPECT_TRUE(expected.contains(currentCode())) << currentCode().toStdString();
        }
    }
}

// Ctrl+F, typing, Backspace and Escape, all acting on the search box.
TEST_F(GamesGridTest, SearchBoxKeys)
{
    QTableView *view = child<QTableView>(&page, "cxGrid1DBTableView1");
    QLineEdit *search = child<QLineEdit>(&page, "edtSearch");
    view->setFocus();
    // Ctrl+F goes to the grid, and the focus must move to the search box.
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(search->hasFocus());
    QTest::keyClicks(search, QStringLiteral("RACING"));
    // Upper case matches "Racing"; with no sort, the rows keep table order, which puts CUSA00002
    // before CUSA00004.
    EXPECT_EQ(shownCodes(), ids("CUSA00002 CUSA00004"));
    QTest::keyClick(search, Qt::Key_Backspace); // edits, not "back"
    EXPECT_EQ(search->text(), QStringLiteral("RACIN"));
    // The first Escape only clears the text, and all 6 rows return.
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_EQ(shownCodes().size(), 6);
    QTest::keyClick(search, Qt::Key_Escape); // empty: back to the grid
    EXPECT_TRUE(view->hasFocus());
}

// Checks that a search with no match shows the no-match label and empties the side panel, and that
// clearing the search restores both.
TEST_F(GamesGridTest, AnEmptySearchSaysSoAndEmptiesTheSidePanel)
{
    const QLabel *noMatch = child<QLabel>(&page, "lblNoMatch");
    const QLabel *title = child<QLabel>(&page, "lblGameTitle");
    EXPECT_FALSE(noMatch->isVisible());
    // The side panel starts filled from the current row, so the empty title later comes from the
    // search.
    ASSERT_FALSE(title->text().isEmpty());
    child<QLineEdit>(&page, "edtSearch")->setText(QStringLiteral("no such game"));
    EXPECT_TRUE(noMatch->isVisible());
    EXPECT_TRUE(title->text().isEmpty());
    child<QLineEdit>(&page, "edtSearch")->clear();
    EXPECT_FALSE(noMatch->isVisible());
    EXPECT_FALSE(title->text().isEmpty());
}

// Copy, recheck and open actions over a multi-row selection, the check-now enable rules, and the
// menu from the card view by mouse and by key.
TEST_F(GamesGridTest, ContextMenuActsOnTheSelection)
{
    // Sets the catalogue base for this scope only; the opened pages below are this base plus "/"
    // plus the code.
    ScopedEnv catalogue("VARNOCK_PS4_CATALOGUE", QStringLiteral("https://ps4.example"));
    QClipboard *clipboard = QGuiApplication::clipboard();
    QSignalSpy recheck(&page, &GamesPage::recheckRequested);
    // Records the URLs that would be opened instead of opening them.
    DesktopOpenRecorder opened;

    selectRows({0, 2, 5}); // CUSA00003 (No Update), CUSA00005 (Warning), CUSA00006 (Not Found)
    // Builds the menu for the current selection without showing it, so its actions can be
    // triggered directly.
    GameContextMenu *menu = page.prepareContextMenu();
    menu->copyTitleIdAction()->trigger();
    // Codes in view order, separated by newlines, with no trailing newline.
    EXPECT_EQ(clipboard->text(), QStringLiteral("CUSA00003\nCUSA00005\nCUSA00006"));
    menu->copyTitleAction()->trigger();
    EXPECT_EQ(clipboard->text(), QStringLiteral("Zelda-like Quest\nPokémon Ñandú\nشاهنامه"));
    menu->copyRowsAction()->trigger();
    const QStringList lines = clipboard->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A header line plus one line per selected row: 1 + 3 = 4.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("code\ttitle\t")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("CUSA00005\tPokémon Ñandú\t")));

    // Every selected row is checked again, whatever its state.
    ASSERT_TRUE(menu->checkNowAction()->isEnabled());
    menu->checkNowAction()->trigger();
    QStringList rechecked;
    // Each signal emission carries a title ID as its first argument.
    for (const QList<QVariant> &args : std::as_const(recheck))
        rechecked << args.at(0).toString();
    EXPECT_EQ(rechecked,
              (QStringList {QStringLiteral("CUSA00003"), QStringLiteral("CUSA00005"),
                            QStringLiteral("CUSA00006")}));

    // Both actions run, so all three folders come before all three catalogue pages.
    menu->openFolderAction()->trigger();
    menu->openCatalogueAction()->trigger();
    EXPECT_EQ(opened.opened(),
              (QList<QUrl> {QUrl::fromLocalFile(folders.filePath(QStringLiteral("3"))),
                            QUrl::fromLocalFile(folders.filePath(QStringLiteral("5"))),
                            QUrl::fromLocalFile(folders.filePath(QStringLiteral("6"))),
                            QUrl(QStringLiteral("https://ps4.example/CUSA00003")),
                            QUrl(QStringLiteral("https://ps4.example/CUSA00005")),
                            QUrl(QStringLiteral("https://ps4.example/CUSA00006"))}));

    // While "Game Info" is disabled (a scan or syncs run), nothing is checked.
    QPushButton *gameInfo = child<QPushButton>(&page, "btnGameInfo");
    // A disabled Game Info button must also disable Check now.
    gameInfo->setEnabled(false);
    EXPECT_FALSE(page.prepareContextMenu()->checkNowAction()->isEnabled());
    gameInfo->setEnabled(true);
    selectRows({1, 3}); // up to date and outdated rows may be checked again too
    EXPECT_TRUE(page.prepareContextMenu()->checkNowAction()->isEnabled());

    // A right-click on a card of the card view opens the same menu on its row.
    child<QCheckBox>(&page, "chGridView")->click();
    QListView *cards = child<QListView>(&page, "cxGrid1DBLayoutView1");
    GameContextMenu *contextMenu = child<GameContextMenu>(&page, "gameContextMenu");
    // The card of view row 4, which is CUSA00004 in table order.
    const QRect card = cards->visualRect(page.proxy()->index(4, GameTableModel::ColCode));
    // The left click first makes the card current; the right-click event is then sent straight to
    // the viewport.
    QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, card.center());
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, card.center(),
                                 cards->viewport()->mapToGlobal(card.center()));
    QApplication::sendEvent(cards->viewport(), &rightClick);
    EXPECT_TRUE(contextMenu->isVisible());
    // The menu acts on exactly that card's row.
    EXPECT_EQ(contextMenu->rows(), QVector<int> {4});
    contextMenu->hide();

    // The menu key, with the pointer off the cards: the menu of the current card.
    const QPoint empty = cards->viewport()->rect().bottomRight() - QPoint(5, 5);
    ASSERT_FALSE(cards->indexAt(empty).isValid());
    // A keyboard-reason event: the menu must take the current card (row 4) and not the pointer
    // position.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, empty,
                              cards->viewport()->mapToGlobal(empty));
    QApplication::sendEvent(cards->viewport(), &menuKey);
    EXPECT_TRUE(contextMenu->isVisible());
    EXPECT_EQ(contextMenu->rows(), QVector<int> {4});
    contextMenu->hide();
}

// Checks Ctrl+C and Enter on the grid, including that Enter does nothing while Game Info is
// disabled.
TEST_F(GamesGridTest, EnterOpensGameInfoAndCtrlCCopiesTitleIds)
{
    QTableView *view = child<QTableView>(&page, "cxGrid1DBTableView1");
    QPushButton *gameInfo = child<QPushButton>(&page, "btnGameInfo");
    view->setFocus();
    selectRows({1, 3});
    // No sort is active, so view rows 1 and 3 are CUSA00001 and CUSA00002.
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("CUSA00001\nCUSA00002"));

    gameInfo->setEnabled(false);
    // Return must do nothing while the Game Info button is disabled.
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_FALSE(page.isGameInfoShown());
    gameInfo->setEnabled(true);
    QTest::keyClick(view, Qt::Key_Down);
    // Taken after Down, so the keypad Enter must open the row that Down made current.
    const QString code = currentCode();
    QTest::keyClick(view, Qt::Key_Enter);
    ASSERT_TRUE(page.isGameInfoShown());
    EXPECT_EQ(child<QLabel>(&page, "lblTitleID")->text(), code);
}

// Export writes only the shown rows in view order, remembers the folder, and turns failures into
// worded messages.
TEST_F(GamesGridTest, ExportWritesTheShownRowsInTheirOrder)
{
    QTemporaryDir folder;
    clickHeader(GameTableModel::ColCode);
    page.cmbFilterChange(child<QComboBox>(&page, "cmbFilter")->findText(QStringLiteral("All")));
    // No fixture title holds a plain "e" except "Zelda-like Quest", so CUSA00005 is shown only
    // because "é" matches "e"; sorted by code this gives CUSA00003, CUSA00005.
    child<QLineEdit>(&page, "edtSearch")->setText(QStringLiteral("e")); // "Pokémon" too
    const QString path = folder.filePath(QStringLiteral("games")); // suffix added
    // Queues the next picker answer; an export with nothing queued acts as a cancelled dialog.
    SaveFilePicker::queuePath(path);
    page.exportClick();
    QFile file(path + QStringLiteral(".csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    // The UTF-8 byte order mark.
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    std::vector<QStringList> rows;
    QString error;
    // On a parse failure, the parser's error text is printed with the assert.
    ASSERT_TRUE(recordd::readCsv(csv, &rows, &error)) << error.toStdString();
    // The columns of varnock-check --csv, findings included.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], GameCsv::header() << QStringLiteral("findings"));
    QStringList codes;
    for (size_t i = 1; i < rows.size(); ++i)
        codes << rows[i][0];
    EXPECT_EQ(codes, shownCodes());
    EXPECT_EQ(codes, ids("CUSA00003 CUSA00005"));
    // The user is told where the file went; the next export starts there.
    ASSERT_EQ(MessageBox::shownTexts().size(), 1);
    // The path in the message uses native separators.
    EXPECT_TRUE(MessageBox::shownTexts().at(0).contains(QDir::toNativeSeparators(file.fileName())));
    MessageBox::clearShownTexts();

    // Cancelled: nothing written; a folder that cannot be written: a message.
    page.exportClick();
    EXPECT_EQ(QFileInfo(SaveFilePicker::lastSuggestedPath()).absolutePath(), folder.path());
    // A folder that does not exist, two levels deep.
    SaveFilePicker::queuePath(folder.filePath(QStringLiteral("missing/dir/games.csv")));
    page.exportClick();
    ASSERT_EQ(MessageBox::shownTexts().size(), 1);
    // A reason in words, the system's own text in the log only.
    EXPECT_TRUE(MessageBox::shownTexts().at(0).startsWith(QStringLiteral("Could not save")));
    EXPECT_TRUE(
        MessageBox::shownTexts().at(0).endsWith(QStringLiteral(": the folder does not exist")))
        << MessageBox::shownTexts().at(0).toStdString();
    MessageBox::clearShownTexts();

    // A full disk: the earlier export stays whole and the failure is told, not
    // an empty file told as saved.
    const QByteArray earlier = csv;
    // Closed first, so the export below writes the same path while the test holds it neither open
    // nor locked.
    file.close();
    SaveFilePicker::queuePath(file.fileName());
    // Makes the save fail at its write step with ENOSPC; it is reset right after, so the following
    // checks and later tests write normally.
    SaveFileTesting::failAt(SaveFileTesting::Step::Write, ENOSPC);
    page.exportClick();
    SaveFileTesting::failAt(SaveFileTesting::Step::None, 0);
    ASSERT_EQ(MessageBox::shownTexts().size(), 1);
    EXPECT_TRUE(MessageBox::shownTexts().at(0).endsWith(QStringLiteral(": the disk is full")))
        << MessageBox::shownTexts().at(0).toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The failed save left the earlier CSV byte for byte.
    EXPECT_EQ(file.readAll(), earlier);
    file.close();
}

// At font scales 1.0, 1.25 and 1.5, each checked column must be wide enough for its bold caption.
TEST_F(GamesGridTest, CaptionsFitAtLargerFonts)
{
    QHeaderView *header = child<QTableView>(&page, "cxGrid1DBTableView1")->horizontalHeader();
    for (qreal scale : {1.0, 1.25, 1.5}) {
        SCOPED_TRACE(scale);
        QFont font = QApplication::font();
        font.setPointSizeF(font.pointSizeF() * scale);
        page.setFont(font);
        // Lets pending font-change handling run before the widths are measured.
        QApplication::processEvents(); // the widths follow the font change
        for (int column :
             {GameTableModel::ColCode, GameTableModel::ColRegion, GameTableModel::ColCategory,
              GameTableModel::ColLocalVersion, GameTableModel::ColLastPatch}) {
            const QString caption = page.model()->headerData(column, Qt::Horizontal).toString();
            // The caption is measured in bold plus a 12 px margin, so an 80 px caption needs a
            // section of at least 92 px.
            QFont bold = header->font();
            bold.setBold(true);
            EXPECT_GE(header->sectionSize(column),
                      QFontMetrics(bold).horizontalAdvance(caption) + 12)
                << caption.toStdString();
        }
    }
    EXPECT_EQ(page.model()->headerData(GameTableModel::ColLocalVersion, Qt::Horizontal),
              QStringLiteral("My Version"));
}

// Titles laid out at 187 px: empty gives no lines, short gives one, long titles give two with an
// ellipsis.
TEST(CardDelegateTest, TitlesTakeTwoLinesAtMostAndElideTheRest)
{
    const QFont font = QApplication::font();
    struct Case
    {
        const char *title;
        int lines;
        bool elided;
    };
    const Case cases[] = {
        {"Orbit Garden", 1, false},
        {"The Legend of the Very Long Title That Goes On: Definitive Anniversary Edition "
         "with Every Expansion",
         2, true},
        {"ファイナルファンタジーⅦ リメイク インターグレード デラックスエディション 特別版", 2,
         true},
        {"", 0, false},
        {"A", 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        const QString title = QString::fromUtf8(c.title);
        // 187 px is the width every case is laid out in.
        const QStringList lines = CardDelegate::titleLines(title, font, 187);
        EXPECT_EQ(lines.size(), c.lines);
        QFont bold = font;
        bold.setBold(true);
        for (const QString &line : lines)
            EXPECT_LE(QFontMetrics(bold).horizontalAdvance(line), 187);
        // Elided means the last line ends with U+2026, the ellipsis; an empty list counts as not
        // elided.
        EXPECT_EQ(!lines.isEmpty() && lines.last().endsWith(QChar(0x2026)), c.elided);
    }
    // The card grows with the font, so two lines always fit.
    QFont large = font;
    large.setPointSizeF(font.pointSizeF() * 1.5);
    // A 1.5× font must give a taller card than the base font.
    EXPECT_GT(CardDelegate::cardSize(large).height(), CardDelegate::cardSize(font).height());
}

// The focused card differs visibly from the unfocused view, and arrow keys and Return work on the
// cards.
TEST_F(GamesGridTest, CardsShowTheFocusedCardAndOpenGameInfoWithEnter)
{
    child<QCheckBox>(&page, "chGridView")->click();
    QListView *cards = child<QListView>(&page, "cxGrid1DBLayoutView1");
    // Focus goes to the search box first, so the first grab is taken without any card focus.
    child<QLineEdit>(&page, "edtSearch")->setFocus();
    const QImage unfocused = cards->viewport()->grab().toImage();
    cards->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(cards->hasFocus());
    // Two grabs of the same rows can only differ by the focus drawing.
    EXPECT_NE(cards->viewport()->grab().toImage(), unfocused) << "the current card has a ring";

    // Right makes the next card current; its code is read before Return opens Game Info.
    QTest::keyClick(cards, Qt::Key_Right);
    const QString code = currentCode();
    QTest::keyClick(cards, Qt::Key_Return);
    ASSERT_TRUE(page.isGameInfoShown());
    EXPECT_EQ(child<QLabel>(&page, "lblTitleID")->text(), code);
}

// Every state draws its icon on the card, Not Found and Could not check too:
// the card of each state differs from the same card with no state at all.
TEST(CardDelegateTest, EveryStateShowsItsIconOnTheCard)
{
    // Builds its own app home, data module and table; CardDelegateTest has no fixture.
    TempAppHome home;
    TMyDataModule dm;
    Table *table = dm.createPs4();
    appendGame(table, GameRow {QStringLiteral("CUSA00001"), 0});
    table->first();
    // A bare model with no page or proxy, so only the delegate's drawing is compared.
    GameTableModel model;
    model.setTable(table);
    CardDelegate delegate;
    const QFont font;
    // Posts the state to the single row, then paints its card at cardSize on white and returns the
    // image.
    auto render = [&](int state) {
        table->edit();
        table->setValue(QStringLiteral("state"), state);
        table->post();
        QStyleOptionViewItem option;
        option.rect = QRect(QPoint(0, 0), CardDelegate::cardSize(font));
        option.font = font;
        option.palette = QApplication::palette();
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0, GameTableModel::ColCode));
        return image;
    };
    // The baseline every real state must differ from.
    const QImage none = render(99); // a number that names no state has no icon
    // States 0 to 5, each compared against the image with no state.
    for (int state = 0; state <= 5; ++state)
        EXPECT_NE(render(state), none) << "state " << state;

    // A title whose only package could not be read shows it beside its state.
    const QImage upToDate = render(0);
    // A findings map keyed by title ID; an unreadable package must change the drawing of the
    // state-0 card.
    model.setRowFindings({{QStringLiteral("CUSA00001"), quint8(PackageFinding::Unreadable)}});
    EXPECT_NE(render(0), upToDate);
}
