#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>

#include "shell/pages/splash.h"

class AboutPage;
class AdvertisementStore;
class AdvertisingTick;
class ConnectionLamp;
class GameLibrary;
class ConnectionMonitor;
class GamesPage;
class QLabel;
class QStackedWidget;
class QToolButton;

class TfrmAdvertising;
class TfrmSetting;
class TidyPage;

// The main window: five pages switched by the program's own buttons (menu,
// games, settings, About, link generator), and a status bar with the
// connection lamp and the version.
class TfmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfmMain(QWidget *parent = nullptr);
    ~TfmMain() override;

    // The game library controller the games page drives; its signals carry the
    // buttons' states, progress, counters, loading panel and messages.
    void setLibrary(GameLibrary *library);
    GameLibrary *library() const { return m_library; }

    // Closed at the end of the first showing.
    void setSplash(TfmSplash *splash) { m_splash = splash; }

    // A folder to check: shows the games page and checks only that folder.
    void RunPathOnly(const QString &folder);
    // A folder handed over by a later instance: checked at once, or after the
    // scan run in progress has ended.
    void onFolderHandedOver(const QString &folder);

    // Commands of the menu and the pages, as a click runs them.
    void btnPS4Click();
    void btnSettingClick();
    void SpeedButton1Click(); // About
    void SpeedButton3Click(); // link generator
    void showMenu();

    bool gamesPageOpened() const { return m_gamesPageOpened; }
    bool scanOnNextOpening() const { return m_scanOnNextOpening; }
    QStringList queuedFolders() const { return m_queuedFolders; }

    // The pages other than the menu are built when first asked for, so the
    // window shows quickly.
    QStackedWidget *pages() const { return m_pages; }
    QWidget *tshMenu() const { return m_tshMenu; }
    GamesPage *tshPs4();
    QWidget *tshSetting();
    TfrmSetting *frmSetting1();
    AboutPage *tshAbout();
    QWidget *tshGenerateLink();
    // "Clean up…" and "Rename…" of the games page; also where a tidy-up cut
    // short is offered to be finished or undone, after the window first shows.
    TidyPage *tshTidy();
    ConnectionMonitor *connectionMonitor() const { return m_monitor; }
    ConnectionLamp *shConnection() const { return m_lamp; }
    QLabel *lblVersion() const { return m_lblVersion; }
    QToolButton *btnPS4() const { return m_btnPS4; }
    QToolButton *btnSetting() const { return m_btnSetting; }
    // The banners: on the menu page ("MAIN") and on the games page ("BANNER_PS4").
    TfrmAdvertising *frmAdvertising1() const { return m_frmAdvertising1; }
    TfrmAdvertising *frmAdvertising2();
    AdvertisementStore *advertisementStore() const { return m_adStore; }
    AdvertisingTick *advertisingTick() const { return m_adTick; }

Q_SIGNALS:
    void formShown(); // after FormShow has run
    // The version gate of the games tile has answered (and its effects have run).
    void gamesPageAnswered(bool opened);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    QWidget *buildMenuPage();
    void buildGamesPage();
    void buildSettingPage();
    void buildAboutPage();
    void buildLinkPage();
    void buildTidyPage();
    void connectGamesPage();
    QToolButton *makeTile(const char *name, const QString &caption, const QString &picture);
    void runNextQueuedFolder();
    // The games tile's command; `then` learns whether the page opened (not
    // called for a click while the version gate is being asked).
    void openGamesPage(std::function<void(bool opened)> then);
    void showGamesPage(bool first);
    void findGameAfterTick();
    void endOpening();

    QStackedWidget *m_pages = nullptr;
    QWidget *m_tshMenu = nullptr;
    GamesPage *m_games = nullptr;
    QWidget *m_tshSetting = nullptr;
    TfrmSetting *m_frmSetting = nullptr;
    AboutPage *m_tshAbout = nullptr;
    QWidget *m_tshGenerateLink = nullptr;
    TidyPage *m_tshTidy = nullptr;
    QToolButton *m_btnPS4 = nullptr;
    QToolButton *m_btnSetting = nullptr;
    QToolButton *m_btnAbout = nullptr;
    QToolButton *m_btnLinks = nullptr;
    ConnectionLamp *m_lamp = nullptr;
    ConnectionMonitor *m_monitor = nullptr;
    QLabel *m_lblVersion = nullptr;
    TfrmAdvertising *m_frmAdvertising1 = nullptr;
    TfrmAdvertising *m_frmAdvertising2 = nullptr;
    AdvertisementStore *m_adStore = nullptr;
    AdvertisingTick *m_adTick = nullptr;
    QPointer<TfmSplash> m_splash;
    bool m_shownOnce = false;
    bool m_gamesPageOpened = false;
    bool m_opening = false; // the gate is asked, or its scan waits for the tick
    bool m_findPending = false;
    bool m_scanOnNextOpening = false; // settings were saved with a folder to scan
    QStringList m_queuedFolders;
    GameLibrary *m_library = nullptr;
};
