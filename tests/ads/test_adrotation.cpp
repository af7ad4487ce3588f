/*
 * Tests AdRotation against a local advertisement table: the order of turns, an idle placement,
 * which links open on a click, and a broken picture. The record server is pointed at a dead port,
 * so every click report fails at once instead of waiting.
 */
#include "adsfixture.h"

#include "ads/adrotation.h"
#include "ads/usagereports.h"
#include "foundation/datamodule.h"
#include "foundation/eventlog.h"
#include "foundation/table.h"
#include "platform/desktopopen.h"

#include <QSignalSpy>

namespace {

// Nobody listens there: a report fails at once.
const QString kDeadServer = QStringLiteral("http://127.0.0.1:1");

// Each test gets its own table with the advertising fields and the dead server address for its
// whole run.
class AdRotationTest : public AdsTest
{
protected:
    // The ids the rotation shows over `count` further turns, after the first.
    QStringList turns(AdRotation &rotation, int count)
    {
        rotation.tmrAd()->setInterval(1); // the period in seconds would make the test wait
        // The first entry is the ad shown before any tick. The loop stops after `count` changes,
        // or after 2 s without one, so turns(r, 3) returns four ids when all goes well.
        QStringList shown {rotation.cdsAdData().value(rotation.currentIndex()).id};
        QSignalSpy changed(&rotation, &AdRotation::adChanged);
        while (shown.size() <= count && changed.wait(2000))
            shown << rotation.cdsAdData().value(rotation.currentIndex()).id;
        return shown;
    }

    Table ads {QStringLiteral("cdsAdvertising"), TMyDataModule::advertisingFields()};
    ScopedEnv server {"VARNOCK_RECORD_SERVER", kDeadServer};
};

} // namespace

// Ads for MAIN run by ascending priority; the BANNER_PS4 row never appears; a period of 15 s
// becomes 15000 ms.
TEST_F(AdRotationTest, ShowsItsPlacementByPriorityAndComesBackToTheFirst)
{
    appendAd(&ads, QStringLiteral("p3"), QStringLiteral("MAIN"), 3);
    appendAd(&ads, QStringLiteral("other"), QStringLiteral("BANNER_PS4"), 0);
    appendAd(&ads, QStringLiteral("p1"), QStringLiteral("MAIN"), 1);
    appendAd(&ads, QStringLiteral("p2"), QStringLiteral("MAIN"), 2);
    ads.setFilter(QStringLiteral("state=1")); // whatever the table's own filter was stays
    ads.setFiltered(false);

    AdRotation rotation;
    rotation.ShowAd(QStringLiteral("MAIN"), 15, &ads);
    EXPECT_EQ(rotation.tmrAd()->interval(), 15000);
    EXPECT_TRUE(rotation.tmrAd()->isActive());
    // Three turns after p1 go p2, p3 and back to p1, so the rotation wraps.
    EXPECT_EQ(turns(rotation, 3),
              (QStringList {QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3"),
                            QStringLiteral("p1")}));
    EXPECT_EQ(ads.filter(), QStringLiteral("state=1"));
    EXPECT_FALSE(ads.isFiltered());
    EXPECT_EQ(ads.recordCount(), 4);

    // Advertisements loaded later do not reach a frame already shown; a new
    // ShowAd starts again at the lowest priority with its own period.
    appendAd(&ads, QStringLiteral("p0"), QStringLiteral("MAIN"), 0);
    rotation.ShowAd(QStringLiteral("MAIN"), 10, &ads);
    // The second ShowAd keeps the three rows already taken, without p0, but resets the index to 0
    // and takes the new 10 s period.
    EXPECT_EQ(rotation.cdsAdData().size(), 3);
    EXPECT_EQ(rotation.currentIndex(), 0);
    EXPECT_EQ(rotation.hint(), QStringLiteral("hint p1"));
    EXPECT_EQ(rotation.tmrAd()->interval(), 10000);
}

// A single ad repeats. Three UpdateAd lines come from the first show plus two ticks, and the timer
// line appears only for the two ticks.
TEST_F(AdRotationTest, OneAdvertisementIsShownAgainAtEveryTurn)
{
    appendAd(&ads, QStringLiteral("only"), QStringLiteral("BANNER_PS4"), 5);
    AdRotation rotation;
    rotation.ShowAd(QStringLiteral("BANNER_PS4"), 10, &ads);
    EXPECT_EQ(
        turns(rotation, 2),
        (QStringList {QStringLiteral("only"), QStringLiteral("only"), QStringLiteral("only")}));
    EXPECT_EQ(logLinesWith(QStringLiteral("UpdateAd.AdId: only")).size(), 3);
    EXPECT_EQ(logLinesWith(QStringLiteral("TfrmAdvertising.tmrAdTimer")).size(), 2);
}

// The other placement's row has a link, yet a click here opens nothing and logs no ClickAd,
// because no row was taken.
TEST_F(AdRotationTest, APlacementWithoutAdvertisementsStaysIdle)
{
    appendAd(&ads, QStringLiteral("elsewhere"), QStringLiteral("BANNER_PS4"), 1,
             QStringLiteral("https://example.org/"));
    AdRotation rotation;
    DesktopOpenRecorder opened;
    rotation.ShowAd(QStringLiteral("MAIN"), 15, &ads);
    EXPECT_TRUE(rotation.cdsAdData().isEmpty());
    EXPECT_FALSE(rotation.tmrAd()->isActive());
    EXPECT_TRUE(rotation.picture().isNull());
    rotation.AdImageClick();
    EXPECT_TRUE(opened.opened().isEmpty());
    EXPECT_TRUE(logLinesWith(QStringLiteral("ClickAd")).isEmpty());
}

TEST_F(AdRotationTest, OnlyWebLinksAreReportedAndOpened)
{
    struct Case
    {
        const char *link;
        bool opens;
    };
    const Case cases[] = {
        {"https://ads.example.org/offer?id=7", true},
        {"HTTP://ads.example.org/", true},
        {"", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"ftp://ads.example.org/", false},
        {"/home/user/run.sh", false},
        {"https://", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        EventLog::resetForTests();
        Table table(QStringLiteral("cdsAdvertising"), TMyDataModule::advertisingFields());
        appendAd(&table, QStringLiteral("ad1"), QStringLiteral("MAIN"), 1,
                 QString::fromLatin1(c.link));
        AdRotation rotation;
        rotation.ShowAd(QStringLiteral("MAIN"), 15, &table);
        EXPECT_EQ(rotation.linkOpens(), c.opens);

        DesktopOpenRecorder opened;
        rotation.AdImageClick();
        // The report goes to a server that is down: the link opens at once all the same.
        EXPECT_EQ(opened.opened().size(), c.opens ? 1 : 0);
        EXPECT_EQ(logLinesWith(QStringLiteral("Utility.ClickAd.id: ad1")).size(), c.opens ? 1 : 0);
        const bool refused = !c.opens && *c.link;
        EXPECT_EQ(logLinesWith(QStringLiteral("AdImageClick.Refused")).size(), refused ? 1 : 0);
        EXPECT_TRUE(TReportThread::waitForAll(10000));
    }
}

// The broken picture comes first (priority 1). The banner stays blank but keeps that row's hint
// and link. After one turn the JPEG row shows at 40 x 20, and its empty link does not open.
TEST_F(AdRotationTest, AnUnusablePictureLeavesTheBannerEmptyAndTheRotationGoesOn)
{
    appendAd(&ads, QStringLiteral("broken"), QStringLiteral("MAIN"), 1,
             QStringLiteral("https://a.example/"), QByteArrayLiteral("not a picture"),
             QStringLiteral("broken hint"));
    appendAd(&ads, QStringLiteral("good"), QStringLiteral("MAIN"), 2, QString(),
             testPicture("jpeg", {40, 20}, Qt::green));
    AdRotation rotation;
    rotation.ShowAd(QStringLiteral("MAIN"), 15, &ads);
    EXPECT_TRUE(rotation.picture().isNull());
    EXPECT_EQ(rotation.hint(), QStringLiteral("broken hint"));
    EXPECT_TRUE(rotation.linkOpens());
    EXPECT_EQ(turns(rotation, 1).last(), QStringLiteral("good"));
    EXPECT_EQ(rotation.picture().size(), QSize(40, 20));
    EXPECT_FALSE(rotation.linkOpens());
}

// Width / 9.9, rounded half to even. 934 gives about 94.34, so 94; 1004 gives about 101.41, so
// 101; 104 gives about 10.51, so 11; 5 gives about 0.51, so 1.
TEST(GamesBannerTest, HeightIsTheWidthOverNinePointNineRoundedHalfToEven)
{
    const std::pair<double, int> cases[] = {
        {934, 94},
        {990, 100},
        {1004, 101},
        {104, 11},
        {5, 1},
        // Exact halves go to the even neighbour.
        {94.5 * 9.9, 94},
        {95.5 * 9.9, 96},
    };
    for (const auto &[width, height] : cases)
        EXPECT_EQ(gamesBannerHeight(width), height) << width;
}
