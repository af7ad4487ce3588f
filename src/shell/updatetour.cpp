/*
 * Drives the program's self-update without a user and records each stage as a screenshot.
 * runUpdateTour opens the About page and clicks its update button. It then polls every 100 ms
 * until either a visible update window appears or the up-to-date message has been shown.
 * followWindow then polls the update window's button, clicks it once it is enabled, and saves
 * pictures as the download reports progress.
 */
#include "shell/updatetour.h"

#include "shell/aboutpage.h"
#include "shell/mainwindow.h"
#include "shell/messagebox.h"
#include "shell/updatewindow.h"
#include "update/clientversion.h"
#include "update/updatecontroller.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

namespace {

void save(QWidget *widget, const QString &folder, const QString &name)
{
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool ok = widget->grab().save(path);
    // Each save's outcome is printed to standard output, so a picture that fails shows there
    // without stopping the tour.
    QTextStream(stdout) << (ok ? "saved " : "could not save ") << path << Qt::endl;
}

TfmUpdate *updateWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *u = qobject_cast<TfmUpdate *>(w); u && u->isVisible())
            return u;
    }
    return nullptr;
}

void followWindow(TfmUpdate *update, const QString &folder)
{
    UpdateController *c = update->controller();
    // This flag is shared by every copy of the lambda, so the mid-download picture is taken at
    // most once.
    auto grabbedDuring = std::make_shared<bool>(false);
    QObject::connect(c, &UpdateController::progressChanged, update,
                     [update, folder, grabbedDuring](qint64 received, qint64 total) {
                         if (total <= 0)
                             return;
                         // This is 30%–80% in integers: with total 1000, any received value from
                         // 300 through 800 qualifies. The picture is skipped if no report falls in
                         // that range.
                         if (!*grabbedDuring && received * 10 >= total * 3
                             && received * 10 <= total * 8) {
                             *grabbedDuring = true;
                             save(update, folder, QStringLiteral("selfupdate-3-downloading"));
                         } else if (received == total) {
                             save(update, folder, QStringLiteral("selfupdate-4-downloaded"));
                         }
                     });
    QObject::connect(c, &UpdateController::installerStarted, update, [](const QString &script) {
        QTextStream(stdout) << "installer started: " << script << Qt::endl;
    });
    // The poll checks every 100 ms and takes the picture before the click, so the picture shows
    // the window as it stood when ready.
    auto *btnUpdate = update->findChild<QPushButton *>(QStringLiteral("btnUpdate"));
    auto *poll = new QTimer(update);
    QObject::connect(poll, &QTimer::timeout, update, [update, btnUpdate, folder, poll]() {
        if (!btnUpdate->isEnabled())
            return;
        poll->stop();
        save(update, folder, QStringLiteral("selfupdate-2-window"));
        btnUpdate->click();
    });
    poll->start(100);
}

} // namespace

void runUpdateTour(TfmMain *window, const QString &folder)
{
    QDir().mkpath(folder);
    // Scripted answers are switched on before the first click, so no message box waits for a user.
    MessageBox::scriptAnswers(true);
    window->SpeedButton1Click();
    const QString version = ClientVersion();
    save(window, folder, QStringLiteral("selfupdate-1-about-") + version);
    window->tshAbout()->findChild<QPushButton *>(QStringLiteral("btnUpdate1"))->click();

    // The update window or the up-to-date message comes later, so a timer polls for either one.
    auto *poll = new QTimer(window);
    QObject::connect(poll, &QTimer::timeout, window, [window, folder, version, poll]() {
        // An update window wins; once found, following it replaces this poll for good.
        if (TfmUpdate *update = updateWindow()) {
            poll->stop();
            followWindow(update, folder);
            return;
        }
        // Only the exact up-to-date text ends the tour here; anything else keeps polling.
        if (!MessageBox::shownTexts().contains(upToDateMessage()))
            return;
        poll->stop();
        save(window, folder, QStringLiteral("selfupdate-5-about-") + version);
        QFile result(QDir(folder).filePath(QStringLiteral("selfupdate-result.txt")));
        // The result file is replaced on each run; if it cannot be opened, the program still
        // quits.
        if (result.open(QIODevice::WriteOnly | QIODevice::Truncate))
            QTextStream(&result) << "running " << version << ": " << upToDateMessage() << '\n';
        QApplication::quit();
    });
    poll->start(100);
}
