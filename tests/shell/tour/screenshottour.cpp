#include "screenshottour.h"

#include "ads/adrotation.h"
#include "foundation/datamodule.h"
#include "foundation/table.h"
#include "links/packlinkgenerator.h"
#include "scan/gamelibrary.h"
#include "shell/games/covercache.h"
#include "shell/games/gamecontextmenu.h"
#include "shell/games/gamemodel.h"
#include "shell/games/gameproxymodel.h"
#include "shell/games/gamespage.h"
#include "shell/games/runprogress.h"
#include "shell/look/theme.h"
#include "shell/pages/advertisingframe.h"
#include "shell/pages/linkpage.h"
#include "shell/pages/mainwindow.h"
#include "shell/pages/settingspage.h"
#include "shell/pages/tidypage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTextStream>
#include <QThread>

#include <functional>

namespace {

void settle(TfmMain *window, int ms = 300)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        window->tshPs4()->model()->covers()->waitForPending();
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
}

void savePicture(const QPixmap &picture, const QString &folder, const char *name)
{
    const QString path = QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".png"));
    const bool ok = picture.save(path);
    QTextStream(stdout) << (ok ? "saved " : "could not save ") << path << '\n';
}

void save(TfmMain *window, const QString &folder, const char *name)
{
    settle(window);
    savePicture(window->grab(), folder, name);
}

// The card view, or the table view ("Grid View" ticked), as the user picks it.
void showCards(GamesPage *games, bool cards)
{
    games->findChild<QCheckBox *>(QStringLiteral("chGridView"))->setChecked(!cards);
    games->applyViewChoice();
}

// The table sorted by title and narrowed by a search, two rows selected and
// the right-click menu open over them; then the cards of the titles in other
// scripts. The menu is a window of its own, so it is drawn onto the picture
// where it stands.
void saveGridTools(TfmMain *window, const QString &folder)
{
    GamesPage *games = window->tshPs4();
    auto *view = games->findChild<QTableView *>(QStringLiteral("cxGrid1DBTableView1"));
    auto *search = games->findChild<QLineEdit *>(QStringLiteral("edtSearch"));
    GameProxyModel *proxy = games->proxy();
    view->sortByColumn(GameTableModel::ColTitle, Qt::AscendingOrder);
    search->setText(QStringLiteral("cusa"));
    settle(window);
    QItemSelectionModel *selection = view->selectionModel();
    selection->setCurrentIndex(proxy->index(2, GameTableModel::ColCode),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection->select(proxy->index(3, GameTableModel::ColCode),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QRect cell = view->visualRect(proxy->index(3, GameTableModel::ColTitle));
    GameContextMenu *menu = games->prepareContextMenu();
    menu->popup(view->viewport()->mapToGlobal(cell.center()));
    settle(window);
    QPixmap picture = window->grab();
    QPainter painter(&picture);
    painter.drawPixmap(menu->pos() - window->mapToGlobal(QPoint(0, 0)), menu->grab());
    painter.end();
    menu->hide();
    savePicture(picture, folder, "13-games-sorted-searched-menu");

    search->setText(QStringLiteral("CUSA1000"));
    showCards(games, true);
    save(window, folder, "14-games-cards-scripts");
    showCards(games, false);
    search->clear();
    view->sortByColumn(-1, Qt::AscendingOrder);
}

// The menu banner appears once the first tick has loaded the advertisements.
void waitForMenuBanner(TfmMain *window)
{
    QElapsedTimer timer;
    timer.start();
    while (window->frmAdvertising1()->rotation()->picture().isNull() && timer.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The footer with a run's longest counter, four-digit numbers: on a narrow
// window the older copies and the files not recognised go to a second line.
void saveLongCounter(TfmMain *window, const QString &folder)
{
    GamesPage *games = window->tshPs4();
    auto *progress = games->findChild<RunProgress *>();
    const QString counter = progress->text();
    games->setCountText(GameLibrary::checkedCountText(8888, 8888, 8888));
    save(window, folder, "02b-games-longest-counter");
    games->setCountText(counter);
}

// "Clean up…" and "Rename…": the plans, before anything moves.
void saveTidyPages(TfmMain *window, const QString &folder)
{
    GamesPage *games = window->tshPs4();
    auto *back = window->tshTidy()->findChild<QPushButton *>(QStringLiteral("btnTidyBack"));
    games->findChild<QPushButton *>(QStringLiteral("btnCleanUp"))->click();
    save(window, folder, "15-tidy-clean-up");
    back->click();
    games->findChild<QPushButton *>(QStringLiteral("btnRename"))->click();
    save(window, folder, "16-tidy-rename");
    back->click();
    settle(window);
}

} // namespace

void runScreenshotTour(TfmMain *window, const QString &folder)
{
    QDir().mkpath(folder);
    const QString savedStyle = Theme::currentStyleName();
    Theme::applyStyle(QStringLiteral("Aqua Light Slate"));
    GamesPage *games = window->tshPs4();

    waitForMenuBanner(window);
    save(window, folder, "01-menu");
    // The first opening scans the configured folders once the version gate,
    // asked on a worker, has answered.
    window->btnPS4Click();
    GameLibrary *library = window->library();
    QElapsedTimer running;
    running.start();
    while (library && !library->isScanRunning() && running.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // While its lookups are under way: rows filling, the count, Stop.
    auto waitWhile = [&](const std::function<bool()> &more) {
        while (library && library->isScanRunning() && more() && running.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    waitWhile([library] { return library->CountFinishThread() < 4; });
    window->grab().save(QDir(folder).filePath(QStringLiteral("02a-games-filling.png")));
    waitWhile([] { return true; });
    settle(window, 1500);
    if (Table *t = TMyDataModule::instance() ? TMyDataModule::instance()->cdsPs4() : nullptr) {
        t->first();
        t->next(); // a row with a cover, not the first one the eye lands on anyway
    }
    save(window, folder, "02-games-table");
    saveLongCounter(window, folder);
    saveTidyPages(window, folder);
    showCards(games, true);
    save(window, folder, "03-games-cards");
    showCards(games, false);
    saveGridTools(window, folder);
    // Game Info of the longest content: a two-line title with eight files.
    if (Table *t = TMyDataModule::instance() ? TMyDataModule::instance()->cdsPs4() : nullptr)
        static_cast<void>(t->locate(QStringLiteral("code"), QStringLiteral("CUSA10005")));
    games->btnGameInfoClick();
    save(window, folder, "04-game-info");
    games->backClick();
    window->btnSettingClick();
    save(window, folder, "05-settings-light");
    // Shown as the user sees it after choosing "Dark", without saving the choice.
    auto *themes = window->frmSetting1()->findChild<QComboBox *>(QStringLiteral("cmbTheme"));
    const int lightIndex = themes->currentIndex();
    themes->setCurrentIndex(themes->findData(QStringLiteral("Dark")));
    Theme::applyStyle(QStringLiteral("Glossy"));
    save(window, folder, "06-settings-dark");
    themes->setCurrentIndex(lightIndex);
    window->btnPS4Click();
    save(window, folder, "07-games-table-dark");
    showCards(games, true);
    save(window, folder, "08-games-cards-dark");
    showCards(games, false);
    window->SpeedButton1Click();
    save(window, folder, "09-about-dark");
    window->showMenu();
    save(window, folder, "12-menu-dark");
    Theme::applyStyle(QStringLiteral("Aqua Light Slate"));
    window->SpeedButton1Click();
    save(window, folder, "10-about-light");
    const QString packLink = qEnvironmentVariable("VARNOCK_SCREENSHOT_PACK_LINK");
    if (!packLink.isEmpty()) {
        window->SpeedButton3Click();
        auto *links = qobject_cast<LinkPage *>(window->tshGenerateLink());
        links->findChild<QLineEdit *>(QStringLiteral("edtMainLink"))->setText(packLink);
        links->Button5Click();
        QElapsedTimer waited;
        waited.start();
        while (links->generator()->isRunning() && waited.elapsed() < 20000)
            settle(window, 100);
        save(window, folder, "11-links");
    }
    if (!savedStyle.isEmpty())
        Theme::applyStyle(savedStyle);
    QApplication::quit();
}
