// The tidy page on a real library: the plan's check boxes, Apply on a worker,
// the library's findings following, Undo; and pictures of its pages.

#include "../tidy/tidylibrary.h"
#include "childwidget.h"
#include "scopedlanguage.h"

#include "foundation/datamodule.h"
#include "scan/gamelibrary.h"
#include "shell/look/messagebox.h"
#include "shell/pages/tidypage.h"
#include "tidy/tidyjournal.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

namespace {

// A library scanned as the window scans it, without looking titles up.
struct ScannedLibrary
{
    TidyLibrary files;
    TMyDataModule dataModule;
    GameLibrary library {&dataModule};

    ScannedLibrary()
    {
        files.makeEveryFinding();
        library.setLookup(
            [](const QString &, const QString &, const QString &, const QString &) {});
        for (const QString &folder : files.folders())
            EXPECT_TRUE(library.FindGameOfFolder(folder, QString()));
    }
};

bool waitForRun(TidyPage &page)
{
    QSignalSpy finished(&page, &TidyPage::runFinished);
    return finished.wait(60000);
}

} // namespace

TEST(TidyPageTest, CleanUpWithAnItemUncheckedThenUndo)
{
    ScannedLibrary lib;
    const auto before = lib.files.contents();
    ASSERT_EQ(olderCopiesOf(lib.library.packageFiles()).files, 3);
    TidyPage page;
    page.setLibrary(&lib.library);
    page.showCleanUp();
    QTreeWidget *tree = page.tree();
    ASSERT_EQ(tree->topLevelItemCount(), 3); // the split set is one item
    // The duplicate game stays: its check box is cleared.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0) == QLatin1String("alpha-game-copy.pkg"))
            tree->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    }
    page.apply();
    ASSERT_TRUE(waitForRun(page));
    EXPECT_TRUE(QFile::exists(lib.files.path(QStringLiteral("B/alpha-game-copy.pkg"))));
    EXPECT_FALSE(QFile::exists(lib.files.path(QStringLiteral("A/alpha-1.05.pkg"))));
    EXPECT_FALSE(QFile::exists(lib.files.path(QStringLiteral("B/beta_1.pkg"))));
    // The findings follow without a scan: one older copy is left, the one kept.
    EXPECT_EQ(olderCopiesOf(lib.library.packageFiles()).files, 1);
    auto *undo = child<QPushButton>(&page, "btnTidyUndo");
    ASSERT_TRUE(undo->isVisibleTo(&page));
    undo->click();
    ASSERT_TRUE(waitForRun(page));
    EXPECT_EQ(lib.files.contents(), before);
    EXPECT_EQ(olderCopiesOf(lib.library.packageFiles()).files, 3);
}

// Of two copies of a game the user keeps the second folder's: the plan is
// made again with the first folder's copy to go.
TEST(TidyPageTest, KeepThisCopyInsteadOfADuplicate)
{
    ScannedLibrary lib;
    TidyPage page;
    page.setLibrary(&lib.library);
    page.showCleanUp();
    QTreeWidget *tree = page.tree();
    auto *keep = child<QPushButton>(&page, "btnTidyKeep");
    const auto rowOf = [&](const char *name) -> QTreeWidgetItem * {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->text(0) == QLatin1String(name))
                return tree->topLevelItem(i);
        }
        return nullptr;
    };
    ASSERT_TRUE(keep->isVisibleTo(&page));
    // A superseded patch has no other copy to keep; unchecked, it stays so.
    rowOf("alpha-1.05.pkg")->setCheckState(0, Qt::Unchecked);
    tree->setCurrentItem(rowOf("alpha-1.05.pkg"));
    EXPECT_FALSE(keep->isEnabled());
    ASSERT_NE(rowOf("alpha-game-copy.pkg"), nullptr);
    tree->setCurrentItem(rowOf("alpha-game-copy.pkg"));
    ASSERT_TRUE(keep->isEnabled());
    keep->click();
    EXPECT_EQ(rowOf("alpha-game-copy.pkg"), nullptr);
    QTreeWidgetItem *first = rowOf("alpha-game.pkg");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->toolTip(0), lib.files.path(QStringLiteral("A/alpha-game.pkg")));
    EXPECT_TRUE(first->text(2).contains(QLatin1String("alpha-game-copy.pkg")));
    EXPECT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(rowOf("alpha-1.05.pkg")->checkState(0), Qt::Unchecked);

    // Then back: the first folder's copy stays again.
    tree->setCurrentItem(first);
    keep->click();
    ASSERT_NE(rowOf("alpha-game-copy.pkg"), nullptr);
    tree->setCurrentItem(rowOf("alpha-game-copy.pkg"));
    keep->click();

    page.apply();
    ASSERT_TRUE(waitForRun(page));
    EXPECT_FALSE(QFile::exists(lib.files.path(QStringLiteral("A/alpha-game.pkg"))));
    EXPECT_TRUE(QFile::exists(lib.files.path(QStringLiteral("B/alpha-game-copy.pkg"))));
    EXPECT_TRUE(QFile::exists(lib.files.path(QStringLiteral("A/alpha-1.05.pkg"))));
    EXPECT_FALSE(keep->isVisibleTo(&page));
}

TEST(TidyPageTest, RenameFollowsIntoTheLibrary)
{
    ScannedLibrary lib;
    TidyPage page;
    page.setLibrary(&lib.library);
    page.showRename();
    ASSERT_FALSE(page.plan().isEmpty());
    page.apply();
    ASSERT_TRUE(waitForRun(page));
    int named = 0;
    for (const PackageFile &f : lib.library.packageFiles()) {
        EXPECT_TRUE(QFile::exists(f.path)) << f.path.toStdString();
        named += f.path.contains(QLatin1String("[CUSA00001]")) ? 1 : 0;
    }
    EXPECT_EQ(named, 6);
}

// A clean-up cut short before its journal says what it did: at start the
// user is asked, and "No" puts every file back.
TEST(TidyPageTest, CutShortCleanUpIsUndoneWhenTheUserSaysSo)
{
    ScannedLibrary lib;
    const auto before = lib.files.contents();
    const TidyOutcome out
        = TidyRunner().apply(TidyPlanner::cleanUp(lib.library.packageFiles(), lib.files.folders()),
                             Trash::Place::System);
    ASSERT_EQ(out.doneCount(), 4);
    TidyLibrary::forgetJournalEnds(out.journal);

    // Every test of this program answers message boxes by script (main.cpp);
    // this one must not leave a real, modal box for the tests after it.
    ASSERT_TRUE(MessageBox::answersScripted());
    MessageBox::clearShownTexts();
    MessageBox::queueAnswer(QMessageBox::No);
    TidyPage page;
    page.setLibrary(&lib.library);
    page.offerInterrupted();
    ASSERT_TRUE(waitForRun(page));
    ASSERT_EQ(MessageBox::shownTexts().size(), 1);
    EXPECT_TRUE(MessageBox::shownTexts().first().contains(QLatin1String("cut short")));
    EXPECT_EQ(lib.files.contents(), before);
    EXPECT_TRUE(TidyJournal::interrupted().isEmpty());
}

// Pictures of the plan and result pages in both languages, when asked for
// (VARNOCK_TIDY_SHOTS names the folder).
TEST(TidyPageTest, Pictures)
{
    const QString folder = qEnvironmentVariable("VARNOCK_TIDY_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "VARNOCK_TIDY_SHOTS not set";
    QDir().mkpath(folder);
    for (const char *language : {"en", "fa"}) {
        ScopedLanguage installed {QLatin1String(language)};
        for (const QSize size : {QSize(1366, 768), QSize(911, 512)}) {
            ScannedLibrary lib;
            TidyPage page;
            page.setLibrary(&lib.library);
            page.resize(size);
            page.show();
            const auto save = [&](const char *what) {
                QApplication::processEvents();
                page.grab().save(QStringLiteral("%1/%2-%3-%4x%5.png")
                                     .arg(folder, QLatin1String(what), QLatin1String(language))
                                     .arg(size.width())
                                     .arg(size.height()));
            };
            page.showCleanUp();
            save("cleanup-plan");
            page.apply();
            ASSERT_TRUE(waitForRun(page));
            save("cleanup-result");
            page.showRename();
            save("rename-plan");
            page.apply();
            ASSERT_TRUE(waitForRun(page));
            save("rename-result");
        }
    }
}
