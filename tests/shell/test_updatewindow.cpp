/*
 * Drives the About page's "Get New Version" button against a local record server started from the
 * build's binaries, and checks which way each case goes. A newest running version gives only a
 * message. A newer signed release opens a modal update window that downloads it and hands a script
 * to the installer runner. An installed package names the version and opens the download page, and
 * a portable copy in a folder it cannot write gives only a message. Each fixture test starts the
 * server in SetUp, fills it through the admin command, presses the button, then waits on the
 * scripted message box texts or on visible top-level windows. The last test checks that the update
 * window grows to fit a long status text.
 */
#include "../update/updatefixture.h"
#include "childwidget.h"
#include "recorddchild.h"
#include "scopedlanguage.h"
#include "tempapphome.h"

#include "foundation/apppath.h"
#include "platform/desktopopen.h"
#include "shell/look/messagebox.h"
#include "shell/pages/aboutpage.h"
#include "shell/pages/mainwindow.h"
#include "shell/pages/updatewindow.h"
#include "update/clientversion.h"
#include "update/updatecontroller.h"
#include "update/versioncheck.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Members are built in declaration order, so the temporary home exists before the server child
// starts, and the server is destroyed first.
class GetNewVersion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MessageBox::clearShownTexts();
        // LastVersion is shared state that a press fills in, so it is cleared on both sides of
        // each test and no earlier result can leak into a later check.
        LastVersion() = TVersion();
        QString error;
        // A fatal failure here skips the test body, and the server's own error text is printed.
        ASSERT_TRUE(server.start(QStringLiteral(VARNOCK_BIN_DIR), &error)) << error.toStdString();
    }
    void TearDown() override { LastVersion() = TVersion(); }

    void run(const QStringList &args)
    {
        // Runs the server binary's admin command with these arguments; its output is printed only
        // when the command fails.
        QString output;
        ASSERT_TRUE(server.admin(QStringLiteral(VARNOCK_BIN_DIR), args, &output))
            << output.toStdString();
    }
    // Presses "Get New Version" on the About page.
    void press(TfmMain &window)
    {
        // Switches to the About page first, because the button is looked up only among that page's
        // children.
        window.SpeedButton1Click();
        auto *button = window.tshAbout()->findChild<QPushButton *>(QStringLiteral("btnUpdate1"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QStringLiteral("Get New Version"));
        button->click();
    }
    static TfmUpdate *updateWindow()
    {
        // Only a visible window counts, so a hidden or closed update window gives null.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *u = qobject_cast<TfmUpdate *>(w); u && u->isVisible())
                return u;
        }
        return nullptr;
    }

    TempAppHome home;
    RecorddChild server;
};

TEST_F(GetNewVersion, RunningVersionIsNewestSaysSoAndOpensNoWindow)
{
    // A fresh install: the server's seeded version is the one this build runs.
    run({QStringLiteral("seed")});
    TfmMain window;
    window.show();
    press(window);
    // The check runs asynchronously, so the test polls the texts of the scripted message boxes for
    // up to 10 s.
    ASSERT_TRUE(QTest::qWaitFor([] { return MessageBox::shownTexts().contains(upToDateMessage()); },
                                10000));
    EXPECT_EQ(updateWindow(), nullptr);
    EXPECT_EQ(LastVersion().version, ClientVersion());
}

TEST_F(GetNewVersion, NewerVersionOpensTheWindowThatInstallsIt)
{
    const QString key = home.filePath(QStringLiteral("vendor.key"));
    // The server binary creates the signing key; its trimmed standard output is the public key,
    // which is given to the client through the environment so the published archive verifies.
    QProcess keygen;
    keygen.start(QStringLiteral(VARNOCK_BIN_DIR "/varnock-recordd"),
                 {QStringLiteral("keygen"), key});
    ASSERT_TRUE(keygen.waitForFinished(10000));
    ScopedEnv publicKey("VARNOCK_UPDATE_PUBLIC_KEY",
                        QString::fromLatin1(keygen.readAllStandardOutput().trimmed()));
    // 300 × 1024 = 307200 bytes in one entry with mode 0100755, a regular file that is executable.
    const QByteArray archive
        = makeZip({{QStringLiteral("varnock"), QByteArray(qsizetype(300) * 1024, 'v'), 0100755}});
    const QString file = home.filePath(QStringLiteral("Varnock-1.4.3.zip"));
    ASSERT_TRUE(writeFile(file, archive));
    run({QStringLiteral("publish-version"), QStringLiteral("--name"), QStringLiteral("1.4.3"),
         QStringLiteral("--file"), file, QStringLiteral("--sign-key"), key});

    TfmMain window;
    window.show();
    press(window);
    ASSERT_TRUE(QTest::qWaitFor([] { return updateWindow() != nullptr; }, 10000));
    QPointer<TfmUpdate> update = updateWindow();
    EXPECT_EQ(update->windowTitle(), QStringLiteral("بروز رسانی"));
    EXPECT_TRUE(update->isModal());
    QPushButton *btnUpdate = child<QPushButton>(update, "btnUpdate");
    QPushButton *button1 = child<QPushButton>(update, "Button1");
    const QLineEdit *edtStatistic = child<QLineEdit>(update, "edtStatistic");
    const QProgressBar *progress = child<QProgressBar>(update, "clProgressBar1");
    EXPECT_EQ(child<QLabel>(update, "lblOldVer")->text(), ClientVersion());
    EXPECT_EQ(child<QLabel>(update, "lblNewVer")->text(), QStringLiteral("1.4.3"));
    EXPECT_EQ(button1->text(), QStringLiteral("خروج"));
    QStringList started;
    // Replacing the runner means no real installer starts: it records the script and reports
    // success, and the first recorded script is what ends the wait below.
    update->controller()->setInstallerRunner([&started](const QString &script) {
        started.append(script);
        return true;
    });

    // The update button enables only once the file name and size have come back from the server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return btnUpdate->isEnabled(); }, 10000));
    EXPECT_EQ(child<QLabel>(update, "lblFileName")->text(), QStringLiteral("Varnock-1.4.3.zip"));
    EXPECT_EQ(child<QLabel>(update, "lblSize")->text(), UpdateController::sizeText(archive.size()));
    EXPECT_EQ(edtStatistic->text(), QString());

    btnUpdate->click();
    EXPECT_FALSE(btnUpdate->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !started.isEmpty(); }, 20000));
    // For 307200 bytes, 307200 / 1024 gives 300.00 in the current locale, so the text must start
    // "300.00 of 300.00".
    const QString kb = QLocale().toString(archive.size() / 1024.0, 'f', 2);
    EXPECT_TRUE(edtStatistic->text().startsWith(kb + QStringLiteral(" of ") + kb));
    EXPECT_TRUE(edtStatistic->text().contains(QStringLiteral(" Kb proceed, speed ")));
    EXPECT_EQ(progress->value(), progress->maximum());
    EXPECT_TRUE(btnUpdate->isEnabled());
    EXPECT_TRUE(MessageBox::shownTexts().isEmpty());

    button1->click();
    // The QPointer turns null only when the window is deleted, so this proves the exit button
    // destroys the window and does not merely hide it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return update.isNull(); }, 5000));
}

// An installed package leaves its files to the package manager: the new
// version is named, the download page opens and no update window does.
TEST_F(GetNewVersion, InstalledPackageNamesTheVersionAndOpensTheDownloadPage)
{
    const QString file = home.filePath(QStringLiteral("Varnock-1.4.3.zip"));
    ASSERT_TRUE(writeFile(file, makeZip({{QStringLiteral("varnock"), "new"}})));
    run({QStringLiteral("publish-version"), QStringLiteral("--name"), QStringLiteral("1.4.3"),
         QStringLiteral("--file"), file});
    // An installed package reads its endpoints from /usr/share/varnock, not from the build.
    ScopedEnv maker("VARNOCK_MAKER_SITE", QStringLiteral("https://varnock.example"));
    // Installed: the package's marker beside the program, in share/varnock/.
    QTemporaryDir prefix;
    // With the program folder set to prefix/bin, this marker is what makes the run count as an
    // installed package.
    ASSERT_TRUE(
        writeFile(prefix.filePath(QStringLiteral("share/varnock/installed-copy")), "package\n"));
    QDir(prefix.path()).mkpath(QStringLiteral("bin"));
    setProgramFolderForTesting(prefix.filePath(QStringLiteral("bin")), false);
    // The guard puts the default program folder back even when an ASSERT returns early.
    const auto portable = qScopeGuard([]() { setProgramFolderForTesting(QString(), true); });
    DesktopOpenRecorder opened;

    TfmMain window;
    window.show();
    press(window);
    const QString message = packageUpdateMessage(QStringLiteral("1.4.3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return MessageBox::shownTexts().contains(message); }, 10000));
    EXPECT_TRUE(message.contains(QStringLiteral("1.4.3")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.opened().isEmpty(); }, 5000));
    EXPECT_EQ(opened.opened(),
              QList<QUrl> {AboutPage::makerPage(QStringLiteral("/varnock/"), true)});
    // A short wait gives any window that would open late the time to appear before the null check.
    QTest::qWait(100);
    EXPECT_EQ(updateWindow(), nullptr);
}

// A portable copy in a folder it cannot write stays portable: it says it
// cannot update itself there (no elevation path without pkexec), opens no
// update window and no download page.
TEST_F(GetNewVersion, ReadOnlyPortableCopySaysItCannotUpdateItselfThere)
{
    const QString file = home.filePath(QStringLiteral("Varnock-1.4.3.zip"));
    ASSERT_TRUE(writeFile(file, makeZip({{QStringLiteral("varnock"), "new"}})));
    run({QStringLiteral("publish-version"), QStringLiteral("--name"), QStringLiteral("1.4.3"),
         QStringLiteral("--file"), file});
    QTemporaryDir portable;
    setProgramFolderForTesting(portable.path(), false);
    const auto back = qScopeGuard([]() { setProgramFolderForTesting(QString(), true); });
    EXPECT_FALSE(isInstalledPackage());
    // The route depends on whether pkexec is on the PATH. With it, the copy updates itself
    // elevated, so the read-only message is tested only where pkexec is absent.
    const bool elevation = !QStandardPaths::findExecutable(QStringLiteral("pkexec")).isEmpty();
    EXPECT_EQ(UpdateController::route(),
              elevation ? UpdateController::Route::SelfUpdateElevated
                        : UpdateController::Route::ReadOnlyFolder);
    if (elevation)
        GTEST_SKIP() << "pkexec is installed: the installer asks for the right to write";
    DesktopOpenRecorder opened;

    TfmMain window;
    window.show();
    press(window);
    const QString message = UpdateController::readOnlyFolderMessage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return MessageBox::shownTexts().contains(message); }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(updateWindow(), nullptr);
    EXPECT_TRUE(opened.opened().isEmpty());
}

// However long the status message, in either language, the window grows so
// that it and every row above and below it are shown whole.
TEST(UpdateWindowFit, ALongStatusPushesNothingOutOfTheWindow)
{
    // The window asks for the archive's size as it shows: nobody answers.
    TempAppHome home;
    ScopedEnv server("VARNOCK_RECORD_SERVER", QStringLiteral("http://127.0.0.1:9"));
    for (const char *code : {"en", "fa"}) {
        SCOPED_TRACE(code);
        ScopedLanguage language(QString::fromLatin1(code));
        TfmUpdate window;
        // Stopping the controller's timer keeps a tick from replacing the status under the test.
        window.controller()->timer()->stop();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The size is taken once the window is exposed, so later growth is measured from its shown
        // layout.
        const QSize before = window.size();
        // One, six and twenty copies of the unreachable-server text, joined by spaces, make longer
        // and longer status messages in each language.
        for (const int sentences : {1, 6, 20}) {
            QStringList parts;
            for (int i = 0; i < sentences; ++i)
                parts << UpdateController::downloadFailureText(
                    UpdateDownloader::Failure::Unreachable, 0);
            window.showStatus(parts.join(QLatin1Char(' ')));
            QApplication::processEvents();
            auto *status = child<QLabel>(&window, "lblStatus");
            // heightForWidth gives the wrapped text's height at the label's current width, so a
            // label at least that tall cuts off no line.
            EXPECT_GE(status->height(), status->heightForWidth(status->width()));
            for (const char *name : {"grpVersion", "grpFile"}) {
                auto *box = child<QGroupBox>(&window, name);
                EXPECT_GE(box->height(), box->minimumSizeHint().height()) << name;
            }
            // Both buttons must stay inside the window and start at or below the status label's
            // bottom edge.
            for (const char *name : {"btnUpdate", "Button1"}) {
                auto *button = child<QPushButton>(&window, name);
                EXPECT_TRUE(window.rect().contains(button->geometry())) << name;
                EXPECT_GE(button->y(), status->geometry().bottom()) << name;
            }
        }
        // Only the height may change: the width stays as it was shown, and twenty sentences leave
        // the window taller than at the start.
        EXPECT_EQ(window.width(), before.width());
        EXPECT_GT(window.height(), before.height());
    }
}

} // namespace
