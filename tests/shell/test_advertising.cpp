// The banners in the window: the connection monitor's advertisement steps
// against a real record server with the seeded sample campaign, the banner
// frame's picture, hint, pointer and click, and the About page's links.

#include "recorddchild.h"
#include "tempapphome.h"

#include "ads/adrotation.h"
#include "ads/advertisingtick.h"
#include "ads/usagereports.h"
#include "foundation/datamodule.h"
#include "foundation/eventlog.h"
#include "foundation/table.h"
#include "net/connectionstate.h"
#include "net/espoobject.h"
#include "platform/desktopopen.h"
#include "shell/games/gamespage.h"
#include "shell/look/messagebox.h"
#include "shell/pages/aboutpage.h"
#include "shell/pages/advertisingframe.h"
#include "shell/pages/connectionmonitor.h"
#include "shell/pages/mainwindow.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

QByteArray pngOf(const QImage &image);

QByteArray pngOf(const QSize &size, const QColor &color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return pngOf(image);
}

// Fine detail in every pixel, as small text has: what survives depends on how
// the picture was scaled on its way to the screen.
QImage noise(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(22);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, 0xff000000u | (random.generate() & 0xffffffu));
    return image;
}

QByteArray pngOf(const QImage &image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// Mean difference per colour channel of two pictures of the same size.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 255;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q))
                + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

void appendAd(Table *table, const QString &id, const QString &link, const QString &hint,
              const QByteArray &image)
{
    table->append();
    table->setValue(QStringLiteral("adType"), QStringLiteral("MAIN"));
    table->setValue(QStringLiteral("id"), id);
    table->setValue(QStringLiteral("link"), link);
    table->setValue(QStringLiteral("hint"), hint);
    table->setValue(QStringLiteral("priority"), 1);
    table->setValue(QStringLiteral("image"), image);
    ASSERT_TRUE(table->post());
}

// Records of `entity` on the server, read with the admin key.
QList<Json> records(const QString &entity)
{
    const auto admin = RecorddChild::asAdmin();
    TEspoObject espo(entity);
    QList<Json> out;
    if (espo.Filter() && espo.GetData())
        for (const Json &r : *espo.GetData())
            out << r;
    return out;
}

class AdvertisingWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home.writeFile(QStringLiteral("data/log.txt"), QByteArray()); // trace on
        EventLog::resetForTests();
        MessageBox::clearShownTexts();
        QString error;
        if (!server.start(QStringLiteral(VARNOCK_BIN_DIR), &error))
            GTEST_SKIP() << error.toStdString();
    }

    void seed()
    {
        QString output;
        ASSERT_TRUE(
            server.admin(QStringLiteral(VARNOCK_BIN_DIR), {QStringLiteral("seed")}, &output))
            << output.toStdString();
    }

    // Until the tick has run its steps (its requests run on workers)...
    static void waitForTick(TfmMain &window)
    {
        ConnectionMonitor *monitor = window.connectionMonitor();
        if (!monitor->isTickRunning())
            return;
        QSignalSpy finished(monitor, &ConnectionMonitor::tickFinished);
        ASSERT_TRUE(finished.wait(20000));
    }
    // ...and the advertisement load that it started has ended.
    void waitForLoad(TfmMain &window)
    {
        waitForTick(window);
        for (int i = 0; i < 300 && !loadEnded(); ++i)
            QTest::qWait(20);
        ASSERT_TRUE(loadEnded());
        ASSERT_TRUE(TReportThread::waitForAll(10000));
    }
    bool loadEnded() const
    {
        const QStringList lines = EventLog::lines();
        return lines.filter(QStringLiteral("Utility.getAllAd: Start")).size()
            == lines.filter(QStringLiteral("Utility.getAllAd: End")).size();
    }
    int logCount(const QString &needle) const { return EventLog::lines().filter(needle).size(); }

    TempAppHome home;
    ScopedEnv maker {"VARNOCK_MAKER_SITE", QStringLiteral("https://maker.example")};
    ScopedEnv product {"VARNOCK_PRODUCT_ID", QStringLiteral("0123456789abcdef0")};
    RecorddChild server;
    TMyDataModule dm;
};

} // namespace

TEST_F(AdvertisingWindowTest, TicksReportTheStartOnceAndShowTheSampleCampaign)
{
    seed();
    TfmMain window;
    window.show(); // the first tick
    waitForLoad(window);

    // The menu banner shows the lowest priority of the two sample banners.
    AdRotation *menu = window.frmAdvertising1()->rotation();
    ASSERT_EQ(menu->cdsAdData().size(), 2);
    EXPECT_EQ(menu->currentIndex(), 0);
    // Made at twice the frame's size, so it stays sharp at 150 % and 200 %.
    EXPECT_EQ(menu->picture().size(), QSize(1600, 500));
    EXPECT_TRUE(menu->tmrAd()->isActive());
    EXPECT_EQ(menu->tmrAd()->interval(), 15000);
    EXPECT_EQ(window.frmAdvertising1()->size(), QSize(804, 254));
    EXPECT_EQ(dm.cdsAdvertising()->totalRowCount(), 4);

    // A second tick finds the advertisements loaded: no report, no load.
    window.connectionMonitor()->tmrConnectionTimer();
    waitForLoad(window);
    EXPECT_EQ(logCount(QStringLiteral("Utility.getAllAd: Start")), 1);
    EXPECT_EQ(records(QStringLiteral("CExecuteProduct")).size(), 1);

    // A click on the banner reports it and opens its link.
    DesktopOpenRecorder opened;
    QTest::mouseClick(window.frmAdvertising1(), Qt::LeftButton);
    ASSERT_EQ(opened.opened().size(), 1);
    EXPECT_EQ(opened.opened().at(0), QUrl(QStringLiteral("https://maker.example/varnock/")));
    ASSERT_TRUE(TReportThread::waitForAll(10000));
    const QList<Json> clicks = records(QStringLiteral("CAdvertisingClick"));
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(QString::fromStdString(clicks.at(0)["cAdvertisingId"].get<std::string>()),
              menu->cdsAdData().at(0).id);

    // The games page banner: its own placement, full width, restarted at each opening.
    QSignalSpy answered(&window, &TfmMain::gamesPageAnswered);
    window.btnPS4Click(); // the version gate is asked on a worker
    ASSERT_TRUE(answered.wait(20000));
    TfrmAdvertising *games = window.frmAdvertising2();
    ASSERT_EQ(games->rotation()->cdsAdData().size(), 2);
    EXPECT_EQ(games->rotation()->tmrAd()->interval(), 10000);
    EXPECT_EQ(games->height(), gamesBannerHeight(window.width()));
    window.resize(1200, 760);
    EXPECT_EQ(games->height(), gamesBannerHeight(1200));
}

TEST_F(AdvertisingWindowTest, WithoutAdvertisementsTicksLoadAgainButReportTheStartOnce)
{
    TfmMain window;
    window.show();
    waitForLoad(window);
    EXPECT_TRUE(window.frmAdvertising1()->rotation()->cdsAdData().isEmpty());
    window.connectionMonitor()->tmrConnectionTimer();
    waitForLoad(window);
    EXPECT_EQ(logCount(QStringLiteral("Utility.getAllAd: Start")), 2);
    EXPECT_EQ(logCount(QStringLiteral("Utility.ExecuteProduct: Start")), 1);
    EXPECT_EQ(records(QStringLiteral("CExecuteProduct")).size(), 1);
}

TEST_F(AdvertisingWindowTest, ADamagedSavedFileIsToldInAPlainBox)
{
    server.stop();
    ASSERT_TRUE(home.writeFile(QStringLiteral("data/Advertising.dat"), "not a table"));
    TfmMain window;
    InternetConnection(true); // the tick's steps run as if the probe had answered
    window.advertisingTick()->run();
    for (int i = 0; i < 300 && MessageBox::shownTexts().isEmpty(); ++i)
        QTest::qWait(20);
    EXPECT_EQ(MessageBox::shownTexts(),
              QStringList {QStringLiteral("لطفا نرم افزار را مجددا اجرا کنید")});
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("data/Advertising.dat"))));
    ASSERT_TRUE(TReportThread::waitForAll(10000));
    InternetConnection(false);
}

TEST(AdvertisingFrameTest, PictureHintPointerAndClick)
{
    TempAppHome home;
    Table ads(QStringLiteral("cdsAdvertising"), TMyDataModule::advertisingFields());
    appendAd(&ads, QStringLiteral("red"), QStringLiteral("https://shop.example/red"),
             QStringLiteral("<b>Sale</b> & more"), pngOf(QSize(160, 50), Qt::red));
    TfrmAdvertising frame;
    frame.setFixedSize(804, 254);
    frame.show();
    frame.rotation()->ShowAd(QStringLiteral("MAIN"), 15, &ads);

    // The hint is text from the server: shown as it is, not as markup.
    EXPECT_TRUE(frame.toolTip().contains(QStringLiteral("&lt;b&gt;Sale&lt;/b&gt; &amp; more")))
        << frame.toolTip().toStdString();
    EXPECT_EQ(frame.cursor().shape(), Qt::PointingHandCursor);
    // The picture fills the frame inside its 2-pixel border, proportions kept.
    const QImage shot = frame.grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    EXPECT_EQ(QColor(shot.pixel(QPoint(402, 127) * dpr)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(QPoint(3, 3) * dpr)), QColor(Qt::red));
    EXPECT_NE(QColor(shot.pixel(QPoint(0, 0))), QColor(Qt::red));

    {
        ScopedEnv dead("VARNOCK_RECORD_SERVER", QStringLiteral("http://127.0.0.1:1"));
        DesktopOpenRecorder opened;
        QTest::mouseClick(&frame, Qt::LeftButton, {}, QPoint(400, 120));
        EXPECT_EQ(opened.opened(), QList<QUrl> {QUrl(QStringLiteral("https://shop.example/red"))});
        EXPECT_TRUE(TReportThread::waitForAll(10000));
    }

    // A banner whose link is not a web address: default pointer, nothing opens.
    Table other(QStringLiteral("cdsAdvertising"), TMyDataModule::advertisingFields());
    appendAd(&other, QStringLiteral("x"), QStringLiteral("file:///bin/sh"), QString(),
             QByteArray());
    TfrmAdvertising refused;
    refused.rotation()->ShowAd(QStringLiteral("MAIN"), 15, &other);
    EXPECT_EQ(refused.cursor().shape(), Qt::ArrowCursor);
    DesktopOpenRecorder opened;
    QTest::mouseClick(&refused, Qt::LeftButton);
    EXPECT_TRUE(opened.opened().isEmpty());
}

// The menu banner at 150 % and 200 %: the picture goes straight to the device
// pixels it covers. A banner made at twice the frame's size (the sample
// campaign) keeps detail that a 100 % rendition blown up would have lost; an
// older banner made at 100 % still fills the frame. The frame is painted at
// 100 % first, as on a window that then moves to a sharper screen.
TEST(AdvertisingFrameTest, BannersKeepTheirDetailOnSharperScreens)
{
    TempAppHome home;
    const QSize inner(800, 250);
    for (const QSize &made : {inner * 2, inner}) {
        const QImage picture = noise(made);
        Table ads(QStringLiteral("cdsAdvertising"), TMyDataModule::advertisingFields());
        appendAd(&ads, QStringLiteral("sharp"), QString(), QString(), pngOf(picture));
        TfrmAdvertising frame;
        frame.setFixedSize(inner + QSize(4, 4));
        frame.show();
        frame.rotation()->ShowAd(QStringLiteral("MAIN"), 15, &ads);
        ASSERT_EQ(frame.rotation()->picture().size(), made);
        ASSERT_FALSE(frame.grab().isNull());

        for (const qreal ratio : {1.5, 2.0}) {
            SCOPED_TRACE(testing::Message() << made.width() << " px at " << ratio);
            QImage shot(frame.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            shot.setDevicePixelRatio(ratio);
            shot.fill(Qt::transparent);
            frame.render(&shot);

            // The border, then the picture on whole device pixels inside it.
            const int border = qRound(2 * ratio);
            const QSize device = inner * ratio;
            EXPECT_EQ(shot.pixel(border - 1, border - 1),
                      frame.palette().color(QPalette::Mid).rgb());
            const QImage drawn = shot.copy(QRect(QPoint(border, border), device));
            const QImage direct
                = picture.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            EXPECT_LT(meanDifference(drawn, direct), 1.0);
            if (made == inner * 2) {
                const QImage blownUp
                    = picture.scaled(inner, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                EXPECT_GT(meanDifference(drawn, blownUp), 10.0);
            }
        }
    }
}

TEST(AboutPageTest, MakerSiteItemsOpenTheirPages)
{
    TempAppHome home;
    ScopedEnv maker("VARNOCK_MAKER_SITE", QStringLiteral("https://maker.example/shop/"));
    AboutPage page;
    page.resize(934, 640);
    page.show();
    const std::pair<QWidget *, const char *> cases[] = {
        {page.findChild<QWidget *>(QStringLiteral("Image1")), "http://maker.example/shop/"},
        {page.findChild<QWidget *>(QStringLiteral("Image3")), "http://maker.example/shop/"},
        {page.findChild<QWidget *>(QStringLiteral("Image4")),
         "https://maker.example/shop/varnock/"},
        {page.findChild<QPushButton *>(QStringLiteral("SpeedButton6")),
         "http://maker.example/shop/software/"},
        {page.findChild<QPushButton *>(QStringLiteral("SpeedButton5")),
         "http://maker.example/shop/ads/"},
    };
    EXPECT_EQ(page.findChild<QPushButton *>(QStringLiteral("SpeedButton6"))->text(),
              QStringLiteral("معرفی محصولات"));
    EXPECT_EQ(page.findChild<QPushButton *>(QStringLiteral("SpeedButton5"))->text(),
              QStringLiteral("درج آگهی در نرم افزار"));
    for (const auto &[item, url] : cases) {
        DesktopOpenRecorder opened;
        QTest::mouseClick(item, Qt::LeftButton);
        EXPECT_EQ(opened.opened(), QList<QUrl> {QUrl(QLatin1String(url))})
            << item->objectName().toStdString();
    }
}
