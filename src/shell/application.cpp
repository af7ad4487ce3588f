#include "shell/application.h"

#include "ads/usagereports.h"
#include "catalogue/gamecache.h"
#include "foundation/datamodule.h"
#include "foundation/eventlog.h"
#include "foundation/savefile.h"
#include "foundation/settings.h"
#include "foundation/stallwatchdog.h"
#include "net/connectionstate.h"
#include "net/servertime.h"
#include "platform/foldermenu.h"
#include "platform/singleinstance.h"
#include "scan/gamelibrary.h"
#include "scan/paramfolder.h"
#include "shell/look/applicationfont.h"
#include "shell/look/icons.h"
#include "shell/look/language.h"
#include "shell/look/messagebox.h"
#include "shell/look/theme.h"
#include "shell/pages/mainwindow.h"
#include "shell/pages/settingspage.h"
#include "shell/pages/splash.h"
#include "shell/pages/splashpicture.h"
#include "shell/pages/waiting.h"
#include "update/clientversion.h"
#include "update/updateresult.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTextStream>
#include <QTimer>

#include <memory>

#ifdef Q_OS_WIN
#include "foundation/apppath.h"
#include "platform/win/appsentry.h"

#include <QDir>
#endif

namespace {

const QString kProject = QStringLiteral("Project");

void registerFolderMenu()
{
    FolderMenuOptions options;
    options.icon = QStringLiteral(":/pictures/appicon.svg");
    switch (SetUpdateGameOnFolderMenu(options)) {
    case FolderMenuResult::NeedsAdministrator:
        MessageBox::show(
            nullptr, QMessageBox::NoIcon,
            QCoreApplication::translate("Main", "Please Run Application As Administrator"));
        break;
    case FolderMenuResult::ShellKeyCreated:
        MessageBox::show(nullptr, QMessageBox::Information,
                         QCoreApplication::translate("Main", "Key not found! Created now."),
                         QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case FolderMenuResult::Written:
    case FolderMenuResult::KeptExisting:
        break;
    }
}

// Resolves the fonts of the splash's version label after the splash picture
// (which loads the font database) on the same worker; Qt guards the font
// database with a lock and supports fonts off the GUI thread.
void warmUpLabelFonts()
{
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans Arabic"),
                      QStringLiteral("Noto Sans")});
    font.setPixelSize(21);
    QFontMetrics(font).horizontalAdvance(QStringLiteral("نسخه 1.4.2"));
}

} // namespace

int runDesktopProgram(int &argc, char **argv, const WindowShownHook &onShown)
{
    // The splash's picture is drawn on a worker while the main thread goes on;
    // the first paint of the splash only copies it.
    SplashPicture::prepareInBackground(warmUpLabelFonts);
    QApplication app(argc, argv);
    const QScreen *screen = QGuiApplication::primaryScreen();
    SplashPicture::applicationReady(screen ? screen->devicePixelRatio() : 1.0);
    // Joined on every way out: a thread must not outlive the application.
    const auto joinSplashPicture = qScopeGuard([]() { SplashPicture::wait(); });
    // Debug builds (and any build with VARNOCK_WATCHDOG set) report every stall
    // of the main thread over 100 ms.
#ifdef NDEBUG
    const bool watchStalls = qEnvironmentVariableIsSet("VARNOCK_WATCHDOG");
#else
    const bool watchStalls = true;
#endif
    std::unique_ptr<StallWatchdog> watchdog;
    if (watchStalls)
        watchdog = std::make_unique<StallWatchdog>();
    QApplication::setApplicationName(QStringLiteral("Varnock"));
    // The desktop entry of the installed package: Wayland compositors match the
    // window to its name and icon through it.
    QApplication::setDesktopFileName(QStringLiteral("org.varnock.Varnock"));
    QApplication::setApplicationVersion(QStringLiteral(VARNOCK_VERSION));

    const QStringList args = QApplication::arguments();
    ParamFolder = args.size() > 1 ? args.at(1) : QString();

    // Before anything else uses the program's files: an install that was cut
    // off is finished or undone now; it, or a failed install, is told once
    // the window is up, in the window's language.
    const InstallResult install = TakeInstallResult(QApplication::applicationFilePath());
    if (install.programChanged && install.keepForNextStart()) {
        // This process runs the file the start has just replaced: the one now
        // in place starts instead (it holds no instance lock yet) and tells
        // what happened.
        if (QProcess::startDetached(QApplication::applicationFilePath(), args.mid(1)))
            return 0;
    }

    SingleInstance instance;
    // Listening for hand-offs waits until the window is shown; a later start
    // retries its connection meanwhile.
    switch (instance.start(SingleInstance::Listening::Later)) {
    case SingleInstance::Role::Failed:
        QTextStream(stderr) << instance.errorString() << '\n';
        return 1;
    case SingleInstance::Role::Secondary:
        // SendParam writes the hand-off's log lines itself; a folder that did
        // not arrive makes a failed run for whoever started this one.
        return instance.SendParam(ParamFolder) == SingleInstance::HandOffResult::Delivered ? 0 : 1;
    case SingleInstance::Role::Primary:
        break;
    }

    // What a save killed half-way left behind, now that no other copy of the
    // window runs (a checker's save under way is left alone: it is fresh).
    removeAllSaveLeftovers();
    AddLog(QString(), QString(), QStringLiteral("EMPTY"), true);
    // The build's own version: the one `varnock-recordd seed` publishes.
    SetClientVersion(QStringLiteral(VARNOCK_VERSION), QStringLiteral("1403/06/10"));
    AddLog(kProject, QStringLiteral("ClientVersion"), ClientVersion(), true);
    SplashPicture::waitForFontConfiguration();
    applyApplicationFont();
    // Before the first text is made: every window speaks this language.
    Language::install(Language::codeFor(Language::saved()));
    registerFolderMenu();
#ifdef Q_OS_WIN
    // An installed copy's Apps & features entry shows the version of its
    // files, also after a self-update.
    VarnockWin::refreshAppsEntryVersion(QDir::toNativeSeparators(executableDir()).toStdWString(),
                                        QStringLiteral(VARNOCK_VERSION).toStdWString());
#endif

    auto *splash = new TfmSplash;
    splash->setAttribute(Qt::WA_DeleteOnClose);
    GetCurrentDate(QStringLiteral("/")); // starts the server-time fetch early
    splash->show();
    // Until the splash is on screen (some platforms paint it inside show()),
    // but never longer than a moment when no expose comes.
    if (!splash->painted()) {
        QEventLoop untilPainted;
        QObject::connect(splash, &TfmSplash::firstPainted, &untilPainted, &QEventLoop::quit);
        QTimer::singleShot(200, &untilPainted, &QEventLoop::quit);
        untilPainted.exec();
    }

    AddLog(kProject, QStringLiteral("Initialize"), QStringLiteral("OK"), true);
    // The icon of the windows that have a taskbar button; the splash has none,
    // so it is not rendered for the splash.
    QApplication::setWindowIcon(Icons::appIcon());
    const QString themeName
        = ReadSettingString(SettingKeys::themeName(), Theme::defaultStyleName());
    if (!Theme::applyStyle(themeName)) {
        MessageBox::error(nullptr, TfrmSetting::styleNotFoundMessage(themeName));
        Theme::applyStyle(Theme::defaultStyleName());
    }

    TfmMain fmMain;
    fmMain.setSplash(splash);
    TfmWaiting fmWaiting;
    TMyDataModule dataModule;
    GameLibrary library(&dataModule);
    fmMain.setLibrary(&library);

    QObject::connect(&instance, &SingleInstance::folderReceived, &fmMain,
                     [&fmMain](const QString &folder) {
                         // Acknowledge the sender at once; the check runs from the loop.
                         QMetaObject::invokeMethod(
                             &fmMain, [&fmMain, folder]() { fmMain.onFolderHandedOver(folder); },
                             Qt::QueuedConnection);
                     });
    QObject::connect(ConnectionState::instance(), &ConnectionState::messageRequested, &fmMain,
                     [&fmMain](const QString &text) { MessageBox::information(&fmMain, text); });
    // A save that failed (a full disk, a folder that cannot be written) or
    // settings restored from their copy are told in the window's language,
    // each once, after what is under way has ended; those of the start once
    // the window is up.
    const auto tell = [&fmMain](const QString &text, bool failed) {
        QTimer::singleShot(0, &fmMain, [&fmMain, text, failed]() {
            if (failed)
                MessageBox::error(&fmMain, text);
            else
                MessageBox::information(&fmMain, text);
        });
    };
    const QStringList toldEarly = SaveFailures::instance()->told();
    QObject::connect(SaveFailures::instance(), &SaveFailures::saveFailed, &fmMain,
                     [tell](const QString &, const QString &text) { tell(text, true); });
    QObject::connect(SaveFailures::instance(), &SaveFailures::notice, &fmMain,
                     [tell](const QString &text) { tell(text, false); });
    if (!toldEarly.isEmpty()) {
        QObject::connect(
            &fmMain, &TfmMain::formShown, &fmMain,
            [tell, toldEarly]() {
                for (const QString &text : toldEarly)
                    tell(text, false);
            },
            Qt::SingleShotConnection);
    }
    QObject::connect(GameCacheNotifier::instance(), &GameCacheNotifier::fatalCacheError, &fmMain,
                     [&fmMain](const QString &message) {
                         MessageBox::error(&fmMain, message);
                         QApplication::exit(1);
                     });

    AddLog(kProject, QStringLiteral("Application.CreateForm"), QStringLiteral("Application.Run"),
           true);
    const QString installMessage = install.message();
    if (onShown) {
        QObject::connect(&fmMain, &TfmMain::formShown, &fmMain,
                         [&fmMain, onShown, installMessage]() { onShown(fmMain, installMessage); });
    } else if (!installMessage.isEmpty()) {
        const bool failed = install.failed();
        QObject::connect(&fmMain, &TfmMain::formShown, &fmMain,
                         [&fmMain, installMessage, failed]() {
                             QTimer::singleShot(0, &fmMain, [&fmMain, installMessage, failed]() {
                                 if (failed)
                                     MessageBox::error(&fmMain, installMessage);
                                 else
                                     MessageBox::information(&fmMain, installMessage);
                             });
                         });
    }
    fmMain.show();
    QTimer::singleShot(0, &instance, [&instance]() { instance.listen(); });
    const int result = QApplication::exec();
    TGetTimeThread::waitForAll(3000);
    TReportThread::waitForAll(2000); // a click made just before closing still leaves
    return result;
}
