/*
 * Drives the update flow from the About page to its outcome, saving window pictures along the way.
 * runUpdateTour presses the About page's update button, then polls every 100 ms until an update
 * window is visible or the up-to-date message has been shown. A visible update window goes to
 * followWindow, which hooks the controller's progress, installer and status signals and polls
 * until the window's own update button is enabled, then presses it. The up-to-date, refused and
 * failed-install outcomes go through finish, which writes selfupdate-result.txt and quits.
 */
#include "updatetour.h"

#include "shell/look/messagebox.h"
#include "shell/pages/aboutpage.h"
#include "shell/pages/mainwindow.h"
#include "shell/pages/updatewindow.h"
#include "update/clientversion.h"
#include "update/updatecontroller.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

namespace {

// Grabs the widget as it is drawn now and writes name.png into folder. Success or failure goes to
// stdout, so whoever runs the tour can see which pictures exist; a failed save does not stop the
// tour.
void save(QWidget *widget, const QString &folder, const QString &name)
{
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool ok = widget->grab().save(path);
    QTextStream(stdout) << (ok ? "saved " : "could not save ") << path << Qt::endl;
}

// The outcome for whoever runs the tour, then the end of the program.
void finish(const QString &folder, const QString &line)
{
    // Truncated so only this run's outcome is in the file; if it cannot be opened, the program
    // still quits with no result line.
    QFile result(QDir(folder).filePath(QStringLiteral("selfupdate-result.txt")));
    if (result.open(QIODevice::WriteOnly | QIODevice::Truncate))
        QTextStream(&result) << "running " << ClientVersion() << ": " << line << '\n';
    QApplication::quit();
}

// Returns the first visible top-level TfmUpdate, or null while none is shown; an update window
// that exists but is hidden is not followed yet.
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
    // Shared by every call of the progress handler, so the mid-download picture is taken at most
    // once however many signals fall in the range.
    auto grabbedDuring = std::make_shared<bool>(false);
    QObject::connect(c, &UpdateController::progressChanged, update,
                     [update, folder, grabbedDuring](qint64 received, qint64 total) {
                         // A zero or unknown total gives no fraction to judge, so nothing is
                         // saved.
                         if (total <= 0)
                             return;
                         // Between 30% and 80% of the download: received 400 of total 1000 gives
                         // 4000 >= 3000 and 4000 <= 8000, so the first such signal saves.
                         // Multiplying instead of dividing keeps integer rounding out of the test.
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
    // A refused archive or a failed download: its words in the window.
    QObject::connect(c, &UpdateController::statusShown, update,
                     [update, folder](const QString &text) {
                         // An empty text is a cleared status, not an outcome.
                         if (text.isEmpty())
                             return;
                         // The 300 ms delay lets the window repaint with the new text before it is
                         // grabbed.
                         QTimer::singleShot(300, update, [update, folder, text]() {
                             save(update, folder, QStringLiteral("selfupdate-reason"));
                             finish(folder, QStringLiteral("not updated: ") + text);
                         });
                     });
    auto *btnUpdate = update->findChild<QPushButton *>(QStringLiteral("btnUpdate"));
    // The button's enabled state is checked every 100 ms; the timer is parented to the update
    // window, so it goes away with it.
    auto *poll = new QTimer(update);
    QObject::connect(poll, &QTimer::timeout, update, [update, btnUpdate, folder, poll]() {
        if (!btnUpdate->isEnabled())
            return;
        // Stopped before the click, so the window is pictured and the button pressed only once.
        poll->stop();
        save(update, folder, QStringLiteral("selfupdate-2-window"));
        btnUpdate->click();
    });
    poll->start(100);
}

} // namespace

void runUpdateTour(TfmMain *window, const QString &folder, const QString &installMessage)
{
    QDir().mkpath(folder);
    if (!installMessage.isEmpty()) {
        // The start after an install that failed: the box it shows, and no
        // second attempt.
        auto *box = new QMessageBox(QMessageBox::Critical, QApplication::applicationName(),
                                    installMessage, QMessageBox::Ok, window);
        box->setLayoutDirection(Qt::RightToLeft);
        box->show();
        // Half a second for the box to lay out and paint before its picture.
        QTimer::singleShot(500, window, [box, folder, installMessage]() {
            save(box, folder, QStringLiteral("selfupdate-install-failed"));
            finish(folder, QStringLiteral("install failed: ") + installMessage);
        });
        return;
    }
    // Set before any click, so the message boxes raised along the way do not wait on a user; the
    // poll below looks for the up-to-date text in MessageBox::shownTexts.
    MessageBox::scriptAnswers(true);
    window->SpeedButton1Click();
    const QString version = ClientVersion();
    // The running version is part of the name, so the About page of each version has its own file.
    save(window, folder, QStringLiteral("selfupdate-1-about-") + version);
    window->tshAbout()->findChild<QPushButton *>(QStringLiteral("btnUpdate1"))->click();

    auto *poll = new QTimer(window);
    QObject::connect(poll, &QTimer::timeout, window, [window, folder, version, poll]() {
        // An update window takes precedence: once one is found, following it replaces this poll.
        if (TfmUpdate *update = updateWindow()) {
            poll->stop();
            followWindow(update, folder);
            return;
        }
        // Neither an update window nor the up-to-date message yet: keep polling.
        if (!MessageBox::shownTexts().contains(upToDateMessage()))
            return;
        poll->stop();
        save(window, folder, QStringLiteral("selfupdate-5-about-") + version);
        finish(folder, upToDateMessage());
    });
    poll->start(100);
}
