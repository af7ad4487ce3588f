// The main window as a desktop window: where it opens, what it remembers, and
// the keys that move between its pages.

#include "childwidget.h"
#include "scopedlanguage.h"
#include "tempapphome.h"

#include "foundation/datamodule.h"
#include "foundation/settings.h"
#include "foundation/table.h"
#include "gamerows.h"
#include "scan/gamelibrary.h"
#include "scan/packagefile.h"
#include "shell/games/gameinfoview.h"
#include "shell/games/gamemodel.h"
#include "shell/games/gameproxymodel.h"
#include "shell/games/gamespage.h"
#include "shell/look/applicationfont.h"
#include "shell/look/theme.h"
#include "shell/pages/aboutpage.h"
#include "shell/pages/mainwindow.h"
#include "shell/pages/settingspage.h"
#include "shell/pages/tidypage.h"
#include "shell/pages/windowgeometry.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Server that refuses at once, so the window's first tick ends quickly.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override { QCursor::setPos(QPoint(100, 100)); }
    void show(TfmMain &window)
    {
        window.show();
        QApplication::setActiveWindow(&window);
    }
    QRect storedRect() const
    {
        return QRect(ReadSettingLong(SettingKeys::windowLeft(), -1),
                     ReadSettingLong(SettingKeys::windowTop(), -1),
                     ReadSettingLong(SettingKeys::windowWidth(), -1),
                     ReadSettingLong(SettingKeys::windowHeight(), -1));
    }
    void store(const QRect &rect, bool maximized = false)
    {
        WriteSettingLong(SettingKeys::windowLeft(), rect.left());
        WriteSettingLong(SettingKeys::windowTop(), rect.top());
        WriteSettingLong(SettingKeys::windowWidth(), rect.width());
        WriteSettingLong(SettingKeys::windowHeight(), rect.height());
        WriteSettingBool(SettingKeys::windowMaximized(), maximized);
    }
    static QScreen *screenNamed(const char *name)
    {
        for (QScreen *s : QGuiApplication::screens()) {
            if (s->name() == QLatin1String(name))
                return s;
        }
        return nullptr;
    }

    TempAppHome home;
    ScopedEnv server {"VARNOCK_RECORD_SERVER", QStringLiteral("http://127.0.0.1:1")};
};

} // namespace

TEST_F(WindowTest, FirstStartIsCentredOnTheScreenWithThePointer)
{
    QScreen *right = screenNamed("right");
    ASSERT_NE(right, nullptr) << "the shell tests run on two offscreen screens";
    for (QScreen *screen : {QGuiApplication::primaryScreen(), right}) {
        SCOPED_TRACE(screen->name().toStdString());
        QCursor::setPos(screen->geometry().topLeft() + QPoint(40, 40));
        TfmMain window;
        show(window);
        EXPECT_EQ(window.size(), QSize(934, 682));
        EXPECT_EQ(window.geometry().center(), screen->availableGeometry().center());
    }
    EXPECT_FALSE(QFile::exists(settingsFilePath())) << "nothing written before the window closes";
}

TEST_F(WindowTest, GeometryIsSavedAtCloseAndRestored)
{
    const QRect placed(2000, 90, 1200, 800); // on the right screen
    {
        TfmMain window;
        show(window);
        window.setGeometry(placed);
        window.close();
    }
    EXPECT_EQ(storedRect(), placed);
    EXPECT_FALSE(ReadSettingBool(SettingKeys::windowMaximized(), true));

    TfmMain window;
    EXPECT_EQ(window.geometry(), placed);
    show(window);
    window.showMaximized();
    window.close();
    EXPECT_EQ(storedRect(), placed) << "the size to come back to, not the maximised one";
    EXPECT_TRUE(ReadSettingBool(SettingKeys::windowMaximized(), false));

    TfmMain again;
    show(again);
    EXPECT_TRUE(again.isMaximized());
    EXPECT_EQ(again.normalGeometry(), placed);
}

// Closing the window saves its place: over a settings file left empty (a full
// disk under an older version), that save starts from the last good copy, so
// the folders are still there afterwards.
TEST_F(WindowTest, ClosingOverADamagedFileKeepsTheFolders)
{
    ASSERT_TRUE(WriteSettingString(SettingKeys::path(1), QStringLiteral("/games/ps4")));
    ASSERT_TRUE(WriteSettingBool(SettingKeys::isPath(1), true));
    ASSERT_TRUE(home.writeFile(QStringLiteral("data/setting.ini"), QByteArray()));
    {
        TfmMain window;
        show(window);
        window.setGeometry(QRect(100, 90, 1000, 700));
        window.close();
    }
    EXPECT_EQ(storedRect(), QRect(100, 90, 1000, 700));
    EXPECT_EQ(settingString(SettingKeys::path(1)), QStringLiteral("/games/ps4"));
    EXPECT_TRUE(settingBool(SettingKeys::isPath(1), SettingReader::ScanRun));
    EXPECT_EQ(home.readFile(QStringLiteral("data/setting.ini")),
              home.readFile(QStringLiteral("data/setting.ini.bak")));
}

TEST_F(WindowTest, RememberedPlaceOffEveryScreenIsNotUsed)
{
    struct Case
    {
        QRect stored;
        bool kept;
    };
    const Case cases[] = {
        {QRect(100, 100, 1000, 700), true},
        {QRect(-800, 100, 1000, 700), true}, // its right part, with the title bar, is seen
        {QRect(-5000, 100, 1000, 700), false}, // a screen that is gone
        {QRect(3300, 100, 1000, 700), false}, // right of the right screen
        {QRect(100, 1075, 1000, 700), false}, // the title bar below the bottom edge
        {QRect(100, -400, 1000, 700), false}, // the title bar above the top edge
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored.x() << "," << c.stored.y());
        store(c.stored);
        TfmMain window;
        if (c.kept) {
            EXPECT_EQ(window.geometry(), c.stored);
        } else {
            EXPECT_EQ(window.size(), c.stored.size());
            EXPECT_EQ(window.geometry().center(),
                      QGuiApplication::primaryScreen()->availableGeometry().center());
        }
    }
    // A remembered size larger than the screen is cut to it.
    store(QRect(-9000, 0, 5000, 3000));
    TfmMain window;
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(window.geometry()));
}

TEST_F(WindowTest, BackKeysAndEscapeMoveBetweenPages)
{
    TfmMain window;
    show(window);
    QStackedWidget *pages = window.pages();
    GamesPage *games = window.tshPs4();

    // Game Info, the game list, the menu.
    pages->setCurrentWidget(games);
    games->btnGameInfoClick();
    QTest::keyClick(games, Qt::Key_Backspace);
    EXPECT_FALSE(games->isGameInfoShown());
    EXPECT_EQ(pages->currentWidget(), games);
    QTest::keyClick(games, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(pages->currentWidget(), window.tshMenu());

    // Esc on the games page belongs to the page, not to the window.
    pages->setCurrentWidget(games);
    QLineEdit *search = child<QLineEdit>(games, "edtSearch");
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("x"));
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_EQ(pages->currentWidget(), games);

    // Settings: Esc closes without saving; Backspace in a text box edits it.
    window.btnSettingClick();
    TfrmSetting *settings = window.frmSetting1();
    QLineEdit *category = child<QLineEdit>(settings, "edtCategory1");
    category->setFocus();
    QTest::keyClick(category, Qt::Key_Backspace);
    EXPECT_EQ(category->text(), QStringLiteral("Category "));
    EXPECT_EQ(pages->currentWidget(), window.tshSetting());
    QTest::keyClick(category, Qt::Key_Escape);
    EXPECT_EQ(pages->currentWidget(), window.tshMenu());
    EXPECT_FALSE(QFile::exists(settingsFilePath()));

    window.SpeedButton1Click(); // About
    QTest::keyClick(window.pages()->currentWidget(), Qt::Key_Backspace);
    EXPECT_EQ(pages->currentWidget(), window.tshMenu());
}

TEST_F(WindowTest, MenuTilesShowTheirFocusAndOpenWithReturn)
{
    const QString style = Theme::currentStyleName();
    Theme::applyStyle(Theme::defaultStyleName());
    const auto restoreStyle = qScopeGuard([style]() { Theme::applyStyle(style); });
    TfmMain window;
    show(window);
    QToolButton *tile = window.btnSetting();
    window.btnPS4()->setFocus();
    const QImage unfocused = tile->grab().toImage();
    tile->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tile->hasFocus());
    EXPECT_NE(tile->grab().toImage(), unfocused) << "the focused tile looks different";
    QTest::keyClick(tile, Qt::Key_Return);
    EXPECT_EQ(window.pages()->currentWidget(), window.tshSetting());
}

// The longest content a page shows: a two-line title, a PS5 version in three
// parts, a title with eight package files in two folders.
struct LongestContent
{
    TMyDataModule dm;
    Table *table = dm.createPs4();
    QVector<PackageFile> files;
    LongestContent()
    {
        GameRow longTitle(QStringLiteral("CUSA10005"), 1);
        longTitle.title = QStringLiteral("Les Légendes d'Émeraude : Édition Spéciale du Château "
                                         "de Noël, Deluxe Remasterisée");
        longTitle.localVersion = QStringLiteral("01.00");
        longTitle.lastPatch = QStringLiteral("01.05");
        GameRow ps5(QStringLiteral("PPSA01234"), 1);
        ps5.localVersion = QStringLiteral("01.000.000");
        ps5.lastPatch = QStringLiteral("01.010.000");
        appendGame(table, longTitle);
        appendGame(table, ps5);
        for (int i = 0; i < 8; ++i) {
            PackageFile f;
            f.titleId = QStringLiteral("CUSA10005");
            f.path
                = QStringLiteral("/games/%1/EP9999-CUSA10005_00-GAME000000000001-A01%2-V0100.pkg")
                      .arg(i < 6 ? QStringLiteral("World") : QStringLiteral("Adventure"))
                      .arg(i, 2, 10, QLatin1Char('0'));
            f.kind = i == 0 ? PackageKind::Game : PackageKind::Patch;
            f.version = QStringLiteral("01.%1").arg(i, 2, 10, QLatin1Char('0'));
            f.findings = i % 3 == 1 ? PackageFinding::Duplicate | PackageFinding::Superseded : 0;
            f.bytes = qint64(i + 1) << 30;
            files << f;
        }
        table->first();
    }
};

// The first size, and a laptop screen at 150 % (1366 × 768 is 910 × 512
// logical pixels; a larger remembered size is cut to it): in either language
// every page shows whole in the same window, even with all pages built before
// it showed, and at the first size the games page has room for its side panel.
// With the longest content: Game Info lists the files with their captions
// whole (all eight at the first size, the page never scrolls), one row of
// cards shows whole, and the table has room for a three-part version.
TEST_F(WindowTest, EveryPageFitsTheFirstSizeAndASmallScreen)
{
    // The program's own font, as it starts.
    const QFont savedFont = QApplication::font();
    const auto restoreFont = qScopeGuard([&savedFont]() { QApplication::setFont(savedFont); });
    applyApplicationFont();
    for (const char *language : {"en", "fa"}) {
        ScopedLanguage installed {QLatin1String(language)};
        ASSERT_TRUE(installed.loaded()) << language;
        for (const QSize size : {QSize(934, 682), QSize(910, 512)}) {
            SCOPED_TRACE(testing::Message()
                         << language << " " << size.width() << "x" << size.height());
            const bool firstSize = size == QSize(934, 682);
            LongestContent content;
            TfmMain window;
            window.tshTidy()->showRename(); // its widest: the name patterns above the list
            const QList<QWidget *> pages
                = {window.tshMenu(),         window.tshPs4(),   window.tshSetting(),
                   window.tshGenerateLink(), window.tshAbout(), window.tshTidy()};
            show(window);
            window.resize(size);
            QApplication::processEvents();
            GamesPage *games = window.tshPs4();
            games->attach(content.table);
            games->setPackageFiles(content.files); // older copies among them
            // The footer's longest: a run's counter in four digits, older
            // copies with "Clean up…" and files not recognised.
            const QString counter = GameLibrary::checkedCountText(8888, 8888, 8888);
            games->setProgressVisible(true);
            games->setCountText(counter);
            games->setNotRecognised(
                {QStringLiteral("/games/a.pkg"), QStringLiteral("/games/b.pkg")});
            auto *scroll = child<QScrollArea>(&window, "pagesScroll");
            for (QWidget *page : pages) {
                SCOPED_TRACE(page->objectName().toStdString());
                window.pages()->setCurrentWidget(page);
                QApplication::processEvents();
                EXPECT_EQ(window.size(), size);
                EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible())
                    << page->minimumSizeHint().width() << " "
                    << window.pages()->minimumSizeHint().width();
                EXPECT_FALSE(scroll->verticalScrollBar()->isVisible())
                    << page->minimumSizeHint().height() << " " << scroll->viewport()->height();
                // Nor does a part of the page scroll: the settings' fields (which
                // scroll on a screen too short, Save kept in sight) and the About
                // text. The link page's list of links is a list: it may.
                if (page != window.tshGenerateLink()) {
                    for (const QAbstractScrollArea *inner :
                         page->findChildren<QAbstractScrollArea *>()) {
                        if (inner->isVisible()) {
                            EXPECT_FALSE(inner->verticalScrollBar()->isVisible())
                                << inner->objectName().toStdString() << " "
                                << inner->viewport()->height();
                        }
                    }
                }
            }
            window.pages()->setCurrentWidget(games);
            QApplication::processEvents();
            if (firstSize) {
                EXPECT_TRUE(child<QWidget>(games, "leftPanel")->isVisible());
            }

            // The footer: every text whole, the counter not elided.
            auto *footerCount = child<QLabel>(games, "pnlCountThread");
            EXPECT_EQ(footerCount->text().toStdString(), counter.toStdString());
            auto *footer = footerCount->parentWidget()->parentWidget();
            for (const char *name :
                 {"pnlCountThread", "lblOlderCopies", "btnCleanUp", "lblNotRecognised"}) {
                SCOPED_TRACE(name);
                auto *part = child<QWidget>(games, name);
                ASSERT_TRUE(part->isVisible());
                EXPECT_GE(part->width(), part->sizeHint().width());
                const QRect inFooter(part->mapTo(footer, QPoint(0, 0)), part->size());
                EXPECT_TRUE(footer->rect().contains(inFooter));
            }

            // The table: a three-part version in full.
            auto *table = child<QTableView>(games, "cxGrid1DBTableView1");
            EXPECT_GE(table->columnWidth(GameTableModel::ColLastPatch),
                      table->fontMetrics().horizontalAdvance(QStringLiteral("01.010.000")) + 8);

            // The cards: one row whole in the view.
            games->findChild<QCheckBox *>(QStringLiteral("chGridView"))->setChecked(false);
            games->applyViewChoice();
            QApplication::processEvents();
            auto *cards = child<QListView>(games, "cxGrid1DBLayoutView1");
            const QRect card = cards->visualRect(games->proxy()->index(0, GameTableModel::ColCode));
            EXPECT_TRUE(cards->viewport()->rect().contains(card))
                << card.height() << " in " << cards->viewport()->height();
            games->findChild<QCheckBox *>(QStringLiteral("chGridView"))->setChecked(true);
            games->applyViewChoice();

            // Game Info of the title with eight files.
            games->btnGameInfoClick();
            QApplication::processEvents();
            auto *gamesScroll = child<QScrollArea>(games, "pcGamesScroll");
            EXPECT_FALSE(gamesScroll->verticalScrollBar()->isVisible())
                << gamesScroll->widget()->minimumSizeHint().height() << " "
                << gamesScroll->viewport()->height();
            EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
            auto *list = child<QTreeWidget>(games, "twPackageFiles");
            ASSERT_EQ(list->topLevelItemCount(), 8);
            const int rowHeight = list->visualItemRect(list->topLevelItem(0)).height();
            const int shown = list->viewport()->height() / qMax(1, rowHeight);
            // All eight at the first size; on the small screen the list keeps
            // rows of its own (and scrolls itself) while the page does not,
            // as many in Persian as in English: its rows and captions at the UI
            // font's line, not the taller Persian face's.
            EXPECT_GE(shown, firstSize ? 8 : 4) << rowHeight << " " << list->viewport()->height();
            QFont bold = list->header()->font();
            bold.setBold(true);
            for (int column = 1; column < list->columnCount(); ++column) {
                EXPECT_GE(list->header()->sectionSize(column),
                          QFontMetrics(bold).horizontalAdvance(list->headerItem()->text(column)))
                    << list->headerItem()->text(column).toStdString();
            }
            // Each folder of the title's files is named.
            const QString location = child<QLabel>(games, "lblLocalPath")->text();
            EXPECT_TRUE(
                location.contains(QDir::toNativeSeparators(QStringLiteral("/games/World"))));
            EXPECT_TRUE(
                location.contains(QDir::toNativeSeparators(QStringLiteral("/games/Adventure"))));
            games->backClick();
        }
    }
}
