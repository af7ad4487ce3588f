#include "shell/pages/mainwindow.h"

#include "ads/advertisementstore.h"
#include "ads/advertisingtick.h"
#include "foundation/datamodule.h"
#include "foundation/eventlog.h"
#include "foundation/stallwatchdog.h"
#include "scan/gamelibrary.h"
#include "scan/paramfolder.h"
#include "shell/games/gamespage.h"
#include "shell/look/artwork.h"
#include "shell/look/icons.h"
#include "shell/look/messagebox.h"
#include "shell/pages/aboutpage.h"
#include "shell/pages/advertisingframe.h"
#include "shell/pages/connectionmonitor.h"
#include "shell/pages/linkpage.h"
#include "shell/pages/pagekeys.h"
#include "shell/pages/settingspage.h"
#include "shell/pages/splash.h"
#include "shell/pages/tidypage.h"
#include "shell/pages/waiting.h"
#include "shell/pages/windowgeometry.h"
#include "tidy/tidyjournal.h"
#include "update/clientversion.h"
#include "update/versioncheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kClass = QStringLiteral("TfmMain");

} // namespace

TfmMain::TfmMain(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("Varnock"));
    // Windows show the application's icon; the picture is loaded again only when none is set.
    if (QApplication::windowIcon().isNull())
        setWindowIcon(Icons::appIcon());

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    m_tshMenu = buildMenuPage();
    m_pages->addWidget(m_tshMenu);
    // On a screen smaller than a page (a laptop at 150 %), the window keeps
    // to the screen and the page scrolls, instead of the window growing past it.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("pagesScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_pages);
    setCentralWidget(scroll);
    // Status bar: the lamp on the left, the version on the right.
    m_lamp = new ConnectionLamp;
    m_lblVersion = new QLabel;
    m_lblVersion->setObjectName(QStringLiteral("lblVersion"));
    // Clear of the window's edge, which is on the left in a right-to-left window.
    m_lblVersion->setContentsMargins(8, 0, 8, 0);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(m_lamp);
    statusBar()->addPermanentWidget(new QLabel(tr("Version: ")));
    statusBar()->addPermanentWidget(m_lblVersion);
    m_monitor = new ConnectionMonitor(m_lamp, this);
    m_adStore = new AdvertisementStore(this);
    m_adTick = new AdvertisingTick(m_adStore, m_frmAdvertising1->rotation(), this);
    m_monitor->setAdvertising(m_adTick);
    connect(m_adStore, &AdvertisementStore::fatalFileError, this, [this](const QString &text) {
        MessageBox::show(this, QMessageBox::NoIcon, text);
        QApplication::exit(1);
    });

    connect(
        VersionCheckNotifier::instance(), &VersionCheckNotifier::message, this,
        [this](const QString &text) { MessageBox::information(this, text); }, Qt::DirectConnection);

    resize(934, 682);
    new WindowGeometry(this);
    new PageKeys(this);
    FormCreate();
}

TfmMain::~TfmMain() = default;

QToolButton *TfmMain::makeTile(const char *name, const QString &caption, const QString &picture)
{
    auto *tile = new QToolButton;
    tile->setObjectName(QLatin1String(name));
    tile->setProperty("tile", true);
    tile->setText(caption);
    // The icon engine renders the picture when the tile is first painted.
    tile->setIcon(Icons::fromResource(QStringLiteral(":/pictures/%1.svg").arg(picture)));
    tile->setIconSize(QSize(112, 112));
    tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tile->setFixedSize(190, 196);
    tile->setCursor(Qt::PointingHandCursor);
    return tile;
}

QWidget *TfmMain::buildMenuPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tshMenu"));

    auto *logo = new LogoWidget(QSize(300, 72), page);
    logo->setObjectName(QStringLiteral("imgLogo"));
    auto *header = new QHBoxLayout;
    header->addWidget(logo);
    header->addStretch(1);

    // Left to right: games, link generator, settings, About.
    m_btnPS4 = makeTile("btnPS4", tr("Games"), QStringLiteral("tile_games"));
    m_btnLinks = makeTile("SpeedButton3", tr("Link Generator"), QStringLiteral("tile_links"));
    m_btnSetting = makeTile("btnSetting", tr("Settings"), QStringLiteral("tile_settings"));
    m_btnAbout = makeTile("SpeedButton1", tr("About"), QStringLiteral("tile_about"));
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(20);
    tiles->addStretch(1);
    for (QToolButton *t : {m_btnPS4, m_btnLinks, m_btnSetting, m_btnAbout})
        tiles->addWidget(t);
    tiles->addStretch(1);
    connect(m_btnPS4, &QToolButton::clicked, this, &TfmMain::btnPS4Click);
    connect(m_btnLinks, &QToolButton::clicked, this, &TfmMain::SpeedButton3Click);
    connect(m_btnSetting, &QToolButton::clicked, this, &TfmMain::btnSettingClick);
    connect(m_btnAbout, &QToolButton::clicked, this, &TfmMain::SpeedButton1Click);

    auto *welcome = new QLabel(tr("Keep your PS4 and PS5 library up to date"), page);
    welcome->setObjectName(QStringLiteral("pageTitle"));
    welcome->setAlignment(Qt::AlignCenter);

    m_frmAdvertising1 = new TfrmAdvertising(page);
    m_frmAdvertising1->setObjectName(QStringLiteral("frmAdvertising1"));
    // Full size where there is room; on a short screen (a laptop at 150 %) the
    // banner gives up height before anything else on the page scrolls.
    m_frmAdvertising1->setFullSize(QSize(804, 254));
    m_frmAdvertising1->setMinimumSize(348, 110);
    m_frmAdvertising1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Centred: the banner takes the room first, up to its full size.
    auto *banner = new QHBoxLayout;
    banner->addStretch(1);
    banner->addWidget(m_frmAdvertising1, 1000);
    banner->addStretch(1);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 12, 24, 16);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addSpacing(6);
    layout->addLayout(banner, 1000);
    layout->addStretch(1);
    layout->addWidget(welcome);
    layout->addSpacing(14);
    layout->addLayout(tiles);
    layout->addStretch(1);
    return page;
}

void TfmMain::buildAboutPage()
{
    m_tshAbout = new AboutPage;
    connect(m_tshAbout, &AboutPage::menuRequested, this, &TfmMain::showMenu);
    m_pages->addWidget(m_tshAbout);
}

void TfmMain::buildLinkPage()
{
    auto *page = new LinkPage;
    connect(page, &LinkPage::backRequested, this, &TfmMain::showMenu);
    m_tshGenerateLink = page;
    m_pages->addWidget(page);
}

void TfmMain::buildTidyPage()
{
    m_tshTidy = new TidyPage;
    m_tshTidy->setLibrary(m_library);
    m_pages->addWidget(m_tshTidy);
    connect(m_tshTidy, &TidyPage::backRequested, this, [this]() {
        m_pages->setCurrentWidget(tshPs4());
        m_games->showGameList();
    });
}

TidyPage *TfmMain::tshTidy()
{
    if (!m_tshTidy)
        buildTidyPage();
    return m_tshTidy;
}

void TfmMain::buildGamesPage()
{
    m_games = new GamesPage;
    m_frmAdvertising2 = new TfrmAdvertising;
    m_frmAdvertising2->setObjectName(QStringLiteral("frmAdvertising2"));
    m_games->setBanner(m_frmAdvertising2);
    m_frmAdvertising2->setHeightFollowsWindow(true);
    m_pages->addWidget(m_games);
    connect(m_games, &GamesPage::menuRequested, this, &TfmMain::showMenu);
    connect(m_games, &GamesPage::cleanUpRequested, this, [this](const QString &code) {
        tshTidy()->showCleanUp(code);
        m_pages->setCurrentWidget(m_tshTidy);
    });
    connect(m_games, &GamesPage::renameRequested, this, [this]() {
        tshTidy()->showRename();
        m_pages->setCurrentWidget(m_tshTidy);
    });
    if (m_library)
        connectGamesPage();
}

void TfmMain::buildSettingPage()
{
    m_frmSetting = new TfrmSetting;
    m_tshSetting = new QWidget;
    m_tshSetting->setObjectName(QStringLiteral("tshSetting"));
    auto *settingLayout = new QVBoxLayout(m_tshSetting);
    settingLayout->setContentsMargins(0, 0, 0, 0);
    settingLayout->addWidget(m_frmSetting);
    m_pages->addWidget(m_tshSetting);
    connect(m_frmSetting, &TfrmSetting::saved, this, [this]() {
        // The games page shows the new folders when it is next opened.
        m_scanOnNextOpening = m_frmSetting->hasEnabledFolder();
        showMenu();
    });
    connect(m_frmSetting, &TfrmSetting::closeRequested, this, &TfmMain::showMenu);
    // Loaded once: at the first showing of the window, or when built after it.
    if (m_shownOnce)
        m_frmSetting->LoadSetting();
}

TfrmAdvertising *TfmMain::frmAdvertising2()
{
    tshPs4();
    return m_frmAdvertising2;
}

GamesPage *TfmMain::tshPs4()
{
    if (!m_games)
        buildGamesPage();
    return m_games;
}

TfrmSetting *TfmMain::frmSetting1()
{
    if (!m_frmSetting)
        buildSettingPage();
    return m_frmSetting;
}

QWidget *TfmMain::tshSetting()
{
    frmSetting1();
    return m_tshSetting;
}

AboutPage *TfmMain::tshAbout()
{
    if (!m_tshAbout)
        buildAboutPage();
    return m_tshAbout;
}

QWidget *TfmMain::tshGenerateLink()
{
    if (!m_tshGenerateLink)
        buildLinkPage();
    return m_tshGenerateLink;
}

void TfmMain::FormCreate()
{
    AddLog(kClass, QStringLiteral("FormCreate"), QString(), true);
}

void TfmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    FormShow();
}

void TfmMain::FormShow()
{
    const StallLabel label("TfmMain::FormShow");
    AddLog(kClass, QStringLiteral("FormShow"), QStringLiteral("Start"), true);
    if (m_games)
        m_games->setLoading(false);
    m_lblVersion->setText(ClientVersion());
    if (m_tshAbout)
        m_tshAbout->showVersion();
    showMenu();
    if (m_frmSetting) // otherwise loaded when the page is built
        m_frmSetting->LoadSetting();
    AddLog(kClass, QStringLiteral("FormShow.LoadSetting"), QStringLiteral("End"), true);
    m_monitor->tmrConnectionTimer();
    AddLog(kClass, QStringLiteral("FormShow.tmrConnectionTimer"), QStringLiteral("End"), true);
    if (m_splash)
        m_splash->close();
    AddLog(kClass, QStringLiteral("FormShow.fmSplash"), QStringLiteral("Close"), true);
    const QString folder = ParamFolder;
    if (!folder.isEmpty()) {
        AddLog(kClass, QStringLiteral("FormShow.PathOnly"), folder, true);
        // After the window has painted: the check of the folder can take long.
        QTimer::singleShot(0, this, [this, folder]() { RunPathOnly(folder); });
    }
    m_monitor->startTimerAfterTick();
    // A clean-up or rename cut short by a crash is offered to be finished or undone.
    if (!TidyJournal::interrupted().isEmpty())
        QTimer::singleShot(0, this, [this]() {
            m_pages->setCurrentWidget(tshTidy());
            m_tshTidy->offerInterrupted();
        });
    AddLog(kClass, QStringLiteral("FormShow"), QStringLiteral("End"), true);
    Q_EMIT formShown();
}

void TfmMain::showMenu()
{
    m_pages->setCurrentWidget(m_tshMenu);
}

void TfmMain::btnSettingClick()
{
    m_pages->setCurrentWidget(tshSetting());
}

void TfmMain::SpeedButton1Click()
{
    m_pages->setCurrentWidget(tshAbout());
}

void TfmMain::SpeedButton3Click()
{
    m_pages->setCurrentWidget(tshGenerateLink());
}

void TfmMain::btnPS4Click()
{
    openGamesPage(nullptr);
}

void TfmMain::openGamesPage(std::function<void(bool opened)> then)
{
    if (m_gamesPageOpened) {
        showGamesPage(false);
        if (then)
            then(true);
        return;
    }
    // The gate's answer is awaited with the box shown; a second click adds nothing.
    if (m_opening)
        return;
    m_opening = true;
    ShowWaiting(true);
    CheckClientVersionInBackground(this, [this, then = std::move(then)](bool allowed) {
        ShowWaiting(false);
        if (allowed)
            showGamesPage(true);
        if (then)
            then(allowed);
        if (m_opening && !m_findPending)
            endOpening();
        Q_EMIT gamesPageAnswered(allowed);
    });
}

void TfmMain::showGamesPage(bool first)
{
    m_pages->setCurrentWidget(tshPs4());
    m_games->showGameList();
    m_frmAdvertising2->ShowAd(QStringLiteral("BANNER_PS4"), 10);
    m_games->applyViewChoice();
    m_gamesPageOpened = true;
    const bool firstScan = first && m_games->isFindGameEnabled() && m_games->isCheckUpdateEnabled();
    const bool savedScan = !first && m_scanOnNextOpening && m_games->isFindGameEnabled();
    if (m_library && (firstScan || savedScan) && ParamFolder.isEmpty()) {
        m_scanOnNextOpening = false;
        findGameAfterTick();
    }
}

void TfmMain::findGameAfterTick()
{
    if (!m_library)
        return;
    // The scan reads the shared game cache: a tick still loading it goes first,
    // as it did when the tick held the main thread.
    if (m_monitor->isTickRunning()) {
        m_findPending = true;
        connect(
            m_monitor, &ConnectionMonitor::tickFinished, this, [this]() { findGameAfterTick(); },
            Qt::SingleShotConnection);
        return;
    }
    m_findPending = false;
    m_library->FindGame();
    endOpening();
}

void TfmMain::endOpening()
{
    m_opening = false;
    // Folders handed over meanwhile; a scan that started takes them at its end.
    if (!m_queuedFolders.isEmpty() && !(m_library && m_library->isScanRunning()))
        QTimer::singleShot(0, this, &TfmMain::runNextQueuedFolder);
}

void TfmMain::setLibrary(GameLibrary *library)
{
    if (m_library) {
        disconnect(m_library, nullptr, this, nullptr);
        if (m_games) {
            disconnect(m_library, nullptr, m_games, nullptr);
            disconnect(m_games, nullptr, m_library, nullptr);
        }
    }
    m_library = library;
    if (m_tshTidy)
        m_tshTidy->setLibrary(library);
    if (!library)
        return;
    // The scan waits for the user's OK before it goes on.
    connect(
        library, &GameLibrary::message, this,
        [this](const QString &text) { MessageBox::information(this, text); }, Qt::DirectConnection);
    connect(library, &GameLibrary::settingsPageRequested, this, &TfmMain::btnSettingClick);
    connect(library, &GameLibrary::scanFinished, this, [this]() {
        // A folder handed over during the run is checked now that it has ended.
        if (!m_queuedFolders.isEmpty())
            QTimer::singleShot(0, this, &TfmMain::runNextQueuedFolder);
    });
    // The games page follows the controller once it exists; it reads the
    // controller's state when it is built.
    if (m_games)
        connectGamesPage();
}

void TfmMain::connectGamesPage()
{
    GameLibrary *library = m_library;
    GamesPage *g = m_games;
    // Every connection has the page as its context, so a new controller can cut them all.
    connect(library, &GameLibrary::findGameEnabledChanged, g, &GamesPage::setFindGameEnabled);
    connect(library, &GameLibrary::gameInfoEnabledChanged, g, &GamesPage::setGameInfoEnabled);
    connect(library, &GameLibrary::checkUpdateEnabledChanged, g, &GamesPage::setCheckUpdateEnabled);
    connect(library, &GameLibrary::loadingPanelVisibleChanged, g, &GamesPage::setLoading);
    connect(library, &GameLibrary::progressVisibleChanged, g, &GamesPage::setProgressVisible);
    connect(library, &GameLibrary::progressMaximumChanged, g, &GamesPage::setProgressMaximum);
    connect(library, &GameLibrary::progressPositionChanged, g, &GamesPage::setProgressPosition);
    connect(library, &GameLibrary::countTextChanged, g, &GamesPage::setCountText);
    connect(library, &GameLibrary::tableAttachedChanged, g, [g](bool attached) {
        TMyDataModule *dm = TMyDataModule::instance();
        if (attached && dm)
            g->attach(dm->cdsPs4());
        else
            g->detach();
    });
    connect(library, &GameLibrary::filterResetRequested, g, &GamesPage::resetFilter);
    connect(library, &GameLibrary::gameInfoRequested, g, &GamesPage::btnGameInfoClick);
    connect(library, &GameLibrary::notRecognisedChanged, g, &GamesPage::setNotRecognised);
    connect(library, &GameLibrary::packageFilesChanged, g,
            [library, g] { g->setPackageFiles(library->packageFiles()); });
    connect(library, &GameLibrary::busyChanged, g, &GamesPage::setStopVisible);
    connect(g, &GamesPage::stopRequested, library, &GameLibrary::Stop);
    connect(g, &GamesPage::findGameRequested, library, &GameLibrary::FindGame);
    connect(g, &GamesPage::checkUpdateRequested, library, &GameLibrary::CheckUpdate);
    connect(g, &GamesPage::syncGameRequested, library, &GameLibrary::SyncGame);
    connect(g, &GamesPage::recheckRequested, library, &GameLibrary::RecheckGame);
    connect(g, &GamesPage::filterChosen, library,
            [library, g]() { library->setCheckUpdateEnabled(g->isCheckUpdateEnabled()); });
    g->setFindGameEnabled(library->isFindGameEnabled());
    g->setGameInfoEnabled(library->isGameInfoEnabled());
    g->setCheckUpdateEnabled(library->isCheckUpdateEnabled());
    if (TMyDataModule *dm = TMyDataModule::instance(); dm && dm->cdsPs4())
        g->attach(dm->cdsPs4());
}

void TfmMain::RunPathOnly(const QString &folder)
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    ParamFolder = folder;
    showMenu();
    openGamesPage([this](bool opened) {
        if (!opened) {
            // The version gate refused the games page: checking the folder
            // anyway would get round it.
            ParamFolder.clear();
            return;
        }
        findGameAfterTick();
    });
}

void TfmMain::onFolderHandedOver(const QString &folder)
{
    m_queuedFolders << folder;
    if (m_opening || (m_library && m_library->isScanRunning()))
        return; // checked when the opening or the run in progress ends
    runNextQueuedFolder();
}

void TfmMain::runNextQueuedFolder()
{
    if (m_queuedFolders.isEmpty() || m_opening || (m_library && m_library->isScanRunning()))
        return;
    RunPathOnly(m_queuedFolders.takeFirst());
}
