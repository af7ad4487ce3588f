// The desktop program's entry: one instance per user, the folder entry of the
// file managers, the splash, the theme, the windows and the message loop.

#include "catalogue/gamecache.h"
#include "foundation/datamodule.h"
#include "foundation/eventlog.h"
#include "foundation/settings.h"
#include "net/connectionstate.h"
#include "net/servertime.h"
#include "platform/foldermenu.h"
#include "platform/singleinstance.h"
#include "scan/gamelibrary.h"
#include "scan/paramfolder.h"
#include "shell/icons.h"
#include "shell/mainwindow.h"
#include "shell/messagebox.h"
#include "shell/screenshottour.h"
#include "shell/settingspage.h"
#include "shell/splash.h"
#include "shell/theme.h"
#include "shell/waiting.h"
#include "update/clientversion.h"

#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>

namespace {

const QString kProject = QStringLiteral("Project");
const QString kUtility = QStringLiteral("Utility");

void setApplicationFont()
{
    // Persian texts need a font with Arabic letters; the fallback list keeps
    // Latin texts in the UI font.
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Segoe UI"),
                      QStringLiteral("Tahoma"), QStringLiteral("Noto Sans Arabic"),
                      QStringLiteral("DejaVu Sans")});
    if (font.pointSizeF() < 9.5)
        font.setPointSizeF(9.5);
    QApplication::setFont(font);
}

void registerFolderMenu()
{
    FolderMenuOptions options;
    options.icon = QStringLiteral(":/pictures/appicon.svg");
    switch (SetUpdateGameOnFolderMenu(options)) {
    case FolderMenuResult::NeedsAdministrator:
        MessageBox::show(nullptr, QMessageBox::NoIcon,
                         QStringLiteral("Please Run Application As Administrator"));
        break;
    case FolderMenuResult::ShellKeyCreated:
        MessageBox::show(nullptr, QMessageBox::Information,
                         QStringLiteral("Key not found! Created now."),
                         QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case FolderMenuResult::Written:
    case FolderMenuResult::KeptExisting:
        break;
    }
}

int handOver(SingleInstance &instance, const QString &folder)
{
    AddLog(kUtility, QStringLiteral("SendParam.param"), folder, true);
    const SingleInstance::HandOffResult result = instance.SendParam(folder);
    if (result == SingleInstance::HandOffResult::Delivered)
        AddLog(kUtility, QStringLiteral("SendParam"), instance.serverName(), true);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnock"));
    QApplication::setApplicationVersion(QStringLiteral(VARNOCK_VERSION));
    QApplication::setWindowIcon(Icons::appIcon());

    const QStringList args = QApplication::arguments();
    ParamFolder = args.size() > 1 ? args.at(1) : QString();

    SingleInstance instance;
    switch (instance.start()) {
    case SingleInstance::Role::Failed:
        QTextStream(stderr) << instance.errorString() << '\n';
        return 1;
    case SingleInstance::Role::Secondary:
        return handOver(instance, ParamFolder);
    case SingleInstance::Role::Primary:
        break;
    }

    AddLog(QString(), QString(), QStringLiteral("EMPTY"), true);
    SetClientVersion(QStringLiteral("1.4.2"), QStringLiteral("1403/06/10"));
    AddLog(kProject, QStringLiteral("ClientVersion"), ClientVersion(), true);
    setApplicationFont();
    registerFolderMenu();

    auto *splash = new TfmSplash;
    splash->setAttribute(Qt::WA_DeleteOnClose);
    GetCurrentDate(QStringLiteral("/")); // starts the server-time fetch early
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    AddLog(kProject, QStringLiteral("Initialize"), QStringLiteral("OK"), true);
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
    QObject::connect(GameCacheNotifier::instance(), &GameCacheNotifier::fatalCacheError, &fmMain,
                     [&fmMain](const QString &message) {
                         MessageBox::error(&fmMain, message);
                         QApplication::exit(1);
                     });

    AddLog(kProject, QStringLiteral("Application.CreateForm"), QStringLiteral("Application.Run"),
           true);
    const QString screenshots = qEnvironmentVariable("VARNOCK_SCREENSHOT_DIR");
    if (!screenshots.isEmpty()) {
        QObject::connect(&fmMain, &TfmMain::formShown, &fmMain, [&fmMain, screenshots]() {
            QTimer::singleShot(500, &fmMain, [&fmMain, screenshots]() {
                runScreenshotTour(&fmMain, screenshots);
            });
        });
    }
    fmMain.show();
    const int result = QApplication::exec();
    TGetTimeThread::waitForAll(3000);
    return result;
}
