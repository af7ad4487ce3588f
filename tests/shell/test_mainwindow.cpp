#include "recorddchild.h"
#include "tempapphome.h"

#include "foundation/eventlog.h"
#include "net/connectionstate.h"
#include "net/espoobject.h"
#include "net/servertime.h"
#include "shell/games/gamespage.h"
#include "shell/look/messagebox.h"
#include "shell/pages/aboutpage.h"
#include "shell/pages/connectionmonitor.h"
#include "shell/pages/mainwindow.h"
#include "shell/pages/settingspage.h"
#include "shell/pages/waiting.h"
#include "update/clientversion.h"
#include "update/versioncheck.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

namespace {

// A record server nobody listens on: connections are refused at once.
const QString kDeadServer = QStringLiteral("http://127.0.0.1:1");

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MessageBox::clearShownTexts();
        home.writeFile(QStringLiteral("data/log.txt"), QByteArray()); // logging on
    }
    QStringList logLines() const
    {
        return QString::fromUtf8(home.readFile(QStringLiteral("data/log.txt")))
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    // The requests of a tick and of the version gate run on workers: these
    // wait, in the event loop, for their last step on the main thread.
    static void waitForTick(ConnectionMonitor *monitor)
    {
        if (!monitor->isTickRunning())
            return;
        QSignalSpy finished(monitor, &ConnectionMonitor::tickFinished);
        ASSERT_TRUE(finished.wait(40000));
    }
    // Whether `steps` end lines of `lines` in this order (other lines between).
    static testing::AssertionResult inOrder(const QStringList &lines,
                                            std::initializer_list<const char *> steps)
    {
        int at = 0;
        for (const char *step : steps) {
            while (at < lines.size() && !lines.at(at).endsWith(QLatin1String(step)))
                ++at;
            if (at == lines.size()) {
                return testing::AssertionFailure()
                    << "missing or out of order: " << step << "\nlog:\n"
                    << lines.join(QLatin1Char('\n')).toStdString();
            }
            ++at;
        }
        return testing::AssertionSuccess();
    }
    static bool clickGamesTile(TfmMain &window)
    {
        QSignalSpy answered(&window, &TfmMain::gamesPageAnswered);
        window.btnPS4()->click();
        if (window.gamesPageOpened() && answered.isEmpty())
            return true; // opened before: not asked again
        EXPECT_TRUE(answered.wait(40000));
        return !answered.isEmpty() && answered.first().first().toBool();
    }

    TempAppHome home;
    ScopedEnv server {"VARNOCK_RECORD_SERVER", kDeadServer};
};

// The record server with a few published versions.
class VersionServer
{
public:
    bool start()
    {
        QString error;
        if (!m_server.start(QStringLiteral(VARNOCK_BIN_DIR), &error)) {
            m_error = error;
            return false;
        }
        return true;
    }
    QString error() const { return m_error; }
    void publish(const QString &name, bool active, const QString &date,
                 const QString &product = QStringLiteral("PlayStation"))
    {
        const auto admin = RecorddChild::asAdmin();
        TEspoObject record(QStringLiteral("CVersion"));
        record.SetData(QStringLiteral("name"), ftString, name);
        record.SetData(QStringLiteral("active"), ftBoolean, active);
        record.SetData(QStringLiteral("cProductName"), ftString, product);
        record.SetData(QStringLiteral("date"), ftString, date);
        record.SetData(QStringLiteral("fileId"), ftString, QStringLiteral("file-") + name);
        record.SetData(QStringLiteral("fileName"), ftString,
                       QStringLiteral("varnock-") + name + QStringLiteral(".zip"));
        EXPECT_FALSE(record.Insert().isEmpty()) << "publishing " << name.toStdString();
    }
    void stop() { m_server.stop(); }

private:
    RecorddChild m_server;
    QString m_error;
};

} // namespace

TEST_F(MainWindowTest, FirstShowingFinishesStartUpWithItsLogLines)
{
    TfmMain window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Varnock"));
    window.show();
    EXPECT_EQ(window.size(), QSize(934, 682));
    EXPECT_EQ(window.pages()->currentWidget(), window.tshMenu());
    EXPECT_EQ(window.lblVersion()->text(), ClientVersion());
    EXPECT_EQ(window.tshAbout()->findChild<QLabel *>(QStringLiteral("lblVersion2"))->text(),
              QStringLiteral("V: ") + ClientVersion());
    // The tick's requests are under way; the timer goes on after its end.
    EXPECT_TRUE(window.connectionMonitor()->isTickRunning());
    waitForTick(window.connectionMonitor());
    EXPECT_TRUE(window.connectionMonitor()->tmrConnection()->isActive());
    EXPECT_EQ(window.connectionMonitor()->tmrConnection()->interval(), 30000);

    const QStringList lines = logLines();
    // The showing's own steps, in their order.
    EXPECT_TRUE(inOrder(lines,
                        {
                            "TfmMain.FormCreate",
                            "TfmMain.FormShow: Start",
                            "TfmMain.FormShow.LoadSetting: End",
                            "TfmMain.tmrConnectionTimer.InternetConnection: False",
                            "TfmMain.FormShow.tmrConnectionTimer: End",
                            "TfmMain.FormShow.fmSplash: Close",
                            "TfmMain.FormShow: End",
                        }));
    // The tick's steps, in their order from its start. Its first request runs
    // on a worker, whose lines may come before the showing's last ones.
    EXPECT_TRUE(inOrder(lines,
                        {
                            "TfmMain.tmrConnectionTimer.InternetConnection: False",
                            "Utility.getLastVersion: Start",
                            "Utility.getLastVersion.Version",
                            "Utility.getLastVersion: Start",
                            // The record server is not there: its refusals
                            // turned the lamp red, which keeps the timer ticking.
                            "TfmMain.tmrConnection.Enabled: True",
                        }));
    // A second showing does not run the start-up again.
    window.hide();
    window.show();
    EXPECT_EQ(logLines().filter(QStringLiteral("FormShow: Start")).size(), 1);
}

TEST_F(MainWindowTest, TilesAndBackButtonsSwitchPages)
{
    TfmMain window;
    window.show();
    struct Case
    {
        QToolButton *tile;
        QWidget *page;
    };
    const Case cases[] = {
        {window.btnSetting(), window.tshSetting()},
        {window.findChild<QToolButton *>(QStringLiteral("SpeedButton1")), window.tshAbout()},
        {window.findChild<QToolButton *>(QStringLiteral("SpeedButton3")), window.tshGenerateLink()},
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.tile, nullptr);
        c.tile->click();
        EXPECT_EQ(window.pages()->currentWidget(), c.page);
        window.showMenu();
    }
    const std::pair<void (TfmMain::*)(), const char *> backs[] = {
        {&TfmMain::SpeedButton1Click, "btnAboutBack"},
        {&TfmMain::SpeedButton3Click, "Button4"},
    };
    for (const auto &[open, name] : backs) {
        (window.*open)();
        auto *back = window.findChild<QPushButton *>(QLatin1String(name));
        ASSERT_NE(back, nullptr);
        back->click();
        EXPECT_EQ(window.pages()->currentWidget(), window.tshMenu()) << name;
    }
    // Save and Cancel of the settings page both return to the menu.
    for (const char *name : {"btnSave", "Button1"}) {
        auto *b = window.frmSetting1()->findChild<QPushButton *>(QLatin1String(name));
        ASSERT_NE(b, nullptr) << name;
        window.btnSettingClick();
        b->click();
        EXPECT_EQ(window.pages()->currentWidget(), window.tshMenu());
    }
}

TEST_F(MainWindowTest, GamesTileIsRefusedWhileTheServerCannotBeAsked)
{
    TfmMain window;
    TfmWaiting box;
    window.show();
    QSignalSpy answered(&window, &TfmMain::gamesPageAnswered);
    window.btnPS4()->click();
    // The box shows while the gate is asked on a worker.
    if (answered.isEmpty()) {
        EXPECT_TRUE(box.isVisible());
        ASSERT_TRUE(answered.wait(40000));
    }
    EXPECT_FALSE(answered.first().first().toBool());
    EXPECT_EQ(window.pages()->currentWidget(), window.tshMenu());
    EXPECT_FALSE(window.gamesPageOpened());
    EXPECT_TRUE(MessageBox::shownTexts().isEmpty()); // refused silently
    EXPECT_FALSE(TfmWaiting::instance() && TfmWaiting::instance()->isVisible());
}

TEST_F(MainWindowTest, VersionGateAgainstTheRecordServer)
{
    struct Case
    {
        const char *name;
        std::vector<std::tuple<QString, bool, QString, QString>>
            published; // name, active, date, product
        bool passes;
        QString message;
    };
    const QString v = ClientVersion();
    const Case cases[] = {
        {"nothing published", {}, false, VersionCheckNotifier::mustUpdateMessage()},
        {"running version withdrawn",
         {{v, false, QStringLiteral("2024-08-01"), QStringLiteral("PlayStation")}},
         false,
         VersionCheckNotifier::mustUpdateMessage()},
        {"published for another product",
         {{v, true, QStringLiteral("2024-08-01"), QStringLiteral("Xbox")}},
         false,
         VersionCheckNotifier::mustUpdateMessage()},
        {"running version is the newest",
         {{QStringLiteral("1.3.0"), true, QStringLiteral("2024-01-01"),
           QStringLiteral("PlayStation")},
          {v, true, QStringLiteral("2024-08-01"), QStringLiteral("PlayStation")}},
         true,
         QString()},
        {"a newer version exists",
         {{v, true, QStringLiteral("2024-08-01"), QStringLiteral("PlayStation")},
          {QStringLiteral("1.5.0"), true, QStringLiteral("2024-11-01"),
           QStringLiteral("PlayStation")}},
         true,
         VersionCheckNotifier::newVersionMessage()},
        {"newest active is older: still announced",
         {{v, true, QStringLiteral("2024-08-01"), QStringLiteral("PlayStation")},
          {QStringLiteral("1.0.0"), true, QStringLiteral("2025-01-01"),
           QStringLiteral("PlayStation")}},
         true,
         VersionCheckNotifier::newVersionMessage()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VersionServer server;
        if (!server.start())
            GTEST_SKIP() << server.error().toStdString();
        for (const auto &[name, active, date, product] : c.published)
            server.publish(name, active, date, product);
        MessageBox::clearShownTexts();

        TfmMain window;
        window.show();
        EXPECT_EQ(clickGamesTile(window), c.passes);
        EXPECT_EQ(window.gamesPageOpened(), c.passes);
        EXPECT_EQ(window.pages()->currentWidget(),
                  c.passes ? static_cast<QWidget *>(window.tshPs4()) : window.tshMenu());
        QStringList expectedTexts;
        if (!c.message.isEmpty())
            expectedTexts << c.message;
        EXPECT_EQ(MessageBox::shownTexts(), expectedTexts);

        if (c.passes) {
            // Once opened, the gate is not asked again, even with the server gone.
            server.stop();
            window.showMenu();
            MessageBox::clearShownTexts();
            window.btnPS4()->click();
            EXPECT_EQ(window.pages()->currentWidget(), window.tshPs4());
            EXPECT_TRUE(MessageBox::shownTexts().isEmpty());
        }
    }
}

TEST_F(MainWindowTest, ConnectionMonitorTurnsGreenAndStopsOnceConnected)
{
    VersionServer server;
    if (!server.start())
        GTEST_SKIP() << server.error().toStdString();
    server.publish(QStringLiteral("1.9.0"), true, QStringLiteral("2025-02-01"));

    ConnectionLamp lamp;
    ConnectionMonitor monitor(&lamp);
    EXPECT_EQ(lamp.color(), ConnectionLamp::startColor());
    monitor.tmrConnection()->start();
    monitor.tmrConnectionTimer();
    waitForTick(&monitor);
    EXPECT_EQ(lamp.color(), ConnectionLamp::connectedColor());
    EXPECT_FALSE(monitor.tmrConnection()->isActive());
    EXPECT_EQ(LastVersion().version, QStringLiteral("1.9.0"));
    EXPECT_EQ(LastVersion().fileName, QStringLiteral("varnock-1.9.0.zip"));
    // The tick's own last line; the server-time worker it started may log after it.
    EXPECT_TRUE(logLines()
                    .filter(QStringLiteral("TfmMain."))
                    .last()
                    .endsWith(QLatin1String("TfmMain.tmrConnection.Enabled: False")));

    // The server-time workers the tick started report too: theirs first.
    ASSERT_TRUE(TGetTimeThread::waitForAll(10000));
    QCoreApplication::sendPostedEvents();
    // A later exchange that loses the connection: red lamp, ticks again.
    InternetConnection(false);
    EXPECT_EQ(lamp.color(), ConnectionLamp::lostColor());
    EXPECT_TRUE(monitor.tmrConnection()->isActive());
    // Back to green, then the record server goes away: the tick's own probe
    // turns the lamp red and the timer keeps ticking.
    InternetConnection(true);
    EXPECT_EQ(lamp.color(), ConnectionLamp::connectedColor());
    server.stop();
    monitor.tmrConnectionTimer();
    waitForTick(&monitor);
    EXPECT_EQ(lamp.color(), ConnectionLamp::lostColor());
    EXPECT_TRUE(monitor.tmrConnection()->isActive());
    EXPECT_EQ(LastVersion().version, QStringLiteral("1.9.0")); // a failed fetch keeps the last one
}

TEST(WaitingBox, ShowsTheGivenOrDefaultTextAndCloses)
{
    TfmWaiting box;
    ShowWaiting(true, QStringLiteral("checking"));
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.text(), QStringLiteral("checking"));
    EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(box.layoutDirection(), Qt::RightToLeft);
    // Its picture is drawn when the box first shows.
    const QList<QLabel *> labels = box.findChildren<QLabel *>();
    EXPECT_EQ(std::count_if(labels.begin(), labels.end(),
                            [](const QLabel *l) { return !l->pixmap().isNull(); }),
              1);
    ShowWaiting(true);
    EXPECT_EQ(box.text(), QStringLiteral("در حال اتصال به سرور ....."));
    ShowWaiting(false);
    EXPECT_FALSE(box.isVisible());
}

// A record server that accepts connections and never answers (a hung server,
// a captive portal, a dropping firewall): the window shows at once, repaints
// and answers input while the tick and the gate wait, and both go on in order
// once the connections drop.
TEST_F(MainWindowTest, WindowNeverWaitsForAHungRecordServer)
{
    QTcpServer hung;
    ASSERT_TRUE(hung.listen(QHostAddress::LocalHost));
    ScopedEnv address {"VARNOCK_RECORD_SERVER",
                       QStringLiteral("http://127.0.0.1:%1").arg(hung.serverPort())};

    TfmMain window;
    TfmWaiting box;
    QSignalSpy shown(&window, &TfmMain::formShown);
    window.show();
    ASSERT_EQ(shown.size(), 1) << "FormShow ran to its end inside the showing";
    EXPECT_TRUE(logLines().last().endsWith(QLatin1String("TfmMain.FormShow: End")));
    EXPECT_TRUE(window.connectionMonitor()->isTickRunning());

    // The gate: the box shows, the window still paints and switches pages.
    QSignalSpy answered(&window, &TfmMain::gamesPageAnswered);
    window.btnPS4()->click();
    EXPECT_TRUE(box.isVisible());
    // The box's first paint (cold font fallback for its text, slow under the
    // sanitizers) happens before the beat is counted: the beat is about the
    // request, which never ends here.
    QCoreApplication::processEvents();
    int ticks = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&ticks]() { ++ticks; });
    beat.start(10);
    QTest::qWait(300);
    EXPECT_GT(ticks, 0) << "the main thread kept handling events";
    EXPECT_FALSE(window.grab().isNull());
    window.btnSetting()->click();
    EXPECT_EQ(window.pages()->currentWidget(), window.tshSetting());
    window.btnPS4()->click(); // a second click while the gate is asked adds nothing
    EXPECT_TRUE(answered.isEmpty());
    EXPECT_TRUE(window.connectionMonitor()->isTickRunning());

    // The server drops every connection: the answers come, in the Part's order.
    hung.close();
    while (QTcpSocket *connection = hung.nextPendingConnection()) {
        connection->abort();
        delete connection;
    }
    waitForTick(window.connectionMonitor());
    if (answered.isEmpty()) {
        ASSERT_TRUE(answered.wait(40000));
    }
    EXPECT_FALSE(answered.first().first().toBool());
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(window.gamesPageOpened());
    EXPECT_TRUE(window.connectionMonitor()->tmrConnection()->isActive());
}
