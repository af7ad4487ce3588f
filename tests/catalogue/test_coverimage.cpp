/*
 * Tests how covers are fetched and stored: which title IDs may name a cover file, which icon
 * addresses may be downloaded, and how SetImageGame turns WebP, TIFF, PNG and JPEG answers into
 * PNG files under data/game. The fixture tests use the simulator's image host and its request
 * counters to tell whether a request went out. The oversize test instead points both address
 * variables at a FakeHttpServer that answers each case on its own path. Each TEST_F starts from
 * CatalogueTest, with a fresh home folder.
 */
#include "catalogsim.h"
#include "cataloguefixture.h"
#include "fakehttp.h"

#include "catalogue/coverimage.h"
#include "foundation/eventlog.h"
#include "foundation/imageconvert.h"
#include "foundation/savefile.h"

#include <QBuffer>
#include <QDir>
#include <QImage>

#include <cerrno>

TEST(TitleId, OnlyPlainIdsNameFiles)
{
    // Accepted are plain ASCII letters, digits, '-' and '_'; refused are the empty ID, dots,
    // slashes of either kind, a blank, '&', a non-ASCII letter and a drive-like colon.
    const struct
    {
        const char *code;
        bool safe;
    } cases[] = {
        {"CUSA01234", true}, {"PPSA-0_1", true},  {"", false},        {"..", false},
        {"../CUSA1", false}, {"CUSA/1", false},   {"CUSA\\1", false}, {"CUSA 1", false},
        {"CUSA&x=1", false}, {"CUSA.png", false}, {"CUSÄ1", false},   {"C:evil", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isSafeTitleId(QString::fromUtf8(c.code)), c.safe) << c.code;
    // An unsafe ID gives an empty path, so no file name outside the cover folder is ever built
    // from it.
    EXPECT_TRUE(coverFilePath(QStringLiteral("../x")).isEmpty());
}

TEST(CoverAddress, OnlyTheImageHostOrACataloguePath)
{
    TempAppHome home;
    ScopedEnv catalogue("VARNOCK_PS4_CATALOGUE", QStringLiteral("https://cat.example"));
    ScopedEnv imageHost("VARNOCK_PS4_IMAGE_HOST", QStringLiteral("https://img.example"));
    const struct
    {
        const char *icon;
        const char *address;
    } cases[] = {
        {"https://img.example/a/b.webp", "https://img.example/a/b.webp"},
        {"https://IMG.example/a.webp", "https://IMG.example/a.webp"},
        {"https://img.example:443/a.webp", "https://img.example:443/a.webp"},
        {"/icons/a.tif", "https://cat.example/icons/a.tif"},
        {"http://img.example/a.webp", ""},
        {"https://img.example:8443/a.webp", ""},
        {"https://img.example.evil.test/a.webp", ""},
        {"https://evil.test/?u=https://img.example/a.webp", ""},
        {"https://img.example@evil.test/a.webp", ""},
        {"//evil.test/a.webp", ""},
        {"/\\evil.test/a.webp", ""},
        {"icons/a.tif", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(coverDownloadAddress(QString::fromUtf8(c.icon)), QString::fromUtf8(c.address))
            << c.icon;
}

using CoverTest = CatalogueTest;

TEST_F(CoverTest, WebPIsStoredAsPngWithItsAlpha)
{
    // A cover that is not square shows a swapped width and height in the size check.
    m_sim.setCoverSize(200, 300);
    TGame game;
    game.code = QStringLiteral("CUSA01234");
    game.platform = QStringLiteral("PS4");
    game.urlImage = m_sim.imageHostUrl() + QStringLiteral("/images/CUSA01234.webp");
    ASSERT_TRUE(SetImageGame(game));

    const QImage png(m_home.filePath(QStringLiteral("data/game/CUSA01234.png")), "PNG");
    ASSERT_EQ(png.size(), QSize(200, 300));
    EXPECT_TRUE(png.hasAlphaChannel());
    // Corners and one inner point are compared with the colour testPixel gives for that spot,
    // which checks orientation and alpha together.
    for (const QPoint p : {QPoint(0, 0), QPoint(199, 0), QPoint(57, 151), QPoint(199, 299)})
        EXPECT_EQ(png.pixel(p), catalogsim::testPixel(p.x(), p.y(), 200, 300)) << p.x() << p.y();
}

TEST_F(CoverTest, Ps5TiffFromACataloguePath)
{
    auto ps5 = title(QStringLiteral("PPSA01111"));
    ps5.platform = QStringLiteral("PS5");
    ps5.cover = CoverKind::Tiff;
    m_sim.upsertTitle(ps5);
    TGame game;
    game.code = ps5.code;
    game.platform = QStringLiteral("PS5");
    game.urlImage = QStringLiteral("/icons/PPSA01111.tif");
    ASSERT_TRUE(SetImageGame(game));
    // The icon is a bare path, so exactly one request goes to the catalogue host and none to the
    // image host.
    EXPECT_EQ(m_sim.requestLog(), QStringList {QStringLiteral("GET /icons/PPSA01111.tif")});
    const QImage png(m_home.filePath(QStringLiteral("data/game/PPSA01111.png")), "PNG");
    EXPECT_EQ(png.size(), QSize(64, 64));
}

TEST_F(CoverTest, NoRequestOrNoFile)
{
    const QString webp = m_sim.imageHostUrl() + QStringLiteral("/images/CUSA01234.webp");
    auto broken = title(QStringLiteral("CUSA33333"));
    broken.cover = CoverKind::Broken;
    m_sim.upsertTitle(broken);
    QImage small(4, 4, QImage::Format_ARGB32);
    small.fill(Qt::red);
    const QByteArray existing = EncodePng(small);
    // A usable cover already on disk for CUSA12345 must be left byte for byte and answered without
    // a request.
    ASSERT_TRUE(m_home.writeFile(QStringLiteral("data/game/CUSA12345.png"), existing));

    // Every case refused before the network expects zero requests; only the broken cover is
    // fetched (one request) and then refused, leaving no file.
    const struct
    {
        const char *name;
        QString code;
        QString url;
        int requests;
        bool file;
    } cases[] = {
        {"file exists", QStringLiteral("CUSA12345"), webp, 0, true},
        {"no address", QStringLiteral("CUSA01234"), QString(), 0, false},
        {"foreign host", QStringLiteral("CUSA01234"), QStringLiteral("http://10.0.0.1/x.webp"), 0,
         false},
        {"hostile title ID", QStringLiteral("../../outside"), webp, 0, false},
        {"error page instead of a picture", QStringLiteral("CUSA33333"),
         m_sim.imageHostUrl() + QStringLiteral("/images/CUSA33333.broken"), 1, false},
    };
    for (const auto &c : cases) {
        // Counters are cleared per case, so totalRequests counts only that case's requests.
        m_sim.resetCounters();
        TGame game;
        game.code = c.code;
        game.platform = QStringLiteral("PS4");
        game.urlImage = c.url;
        EXPECT_EQ(SetImageGame(game), c.file) << c.name;
        EXPECT_EQ(m_sim.totalRequests(), c.requests) << c.name;
    }
    // Afterwards the folder holds only the file written at the start: nothing for the broken
    // cover, and nothing outside it from "../../outside".
    EXPECT_EQ(m_home.readFile(QStringLiteral("data/game/CUSA12345.png")), existing);
    EXPECT_FALSE(coverExists(QStringLiteral("CUSA33333")));
    EXPECT_FALSE(QFileInfo::exists(m_home.filePath(QStringLiteral("outside.png"))));
    EXPECT_EQ(QDir(m_home.filePath(QStringLiteral("data/game"))).entryList(QDir::Files),
              QStringList {QStringLiteral("CUSA12345.png")});
}

// A cover file left empty by a full disk, or holding no picture, is no cover:
// it is fetched again and replaced, and the next lookup needs no request.
TEST_F(CoverTest, EmptyOrUndecodableCoverIsFetchedAgain)
{
    // Each leftover, an empty file and bytes that are no picture, is judged unusable, fetched with
    // one request and replaced; the second SetImageGame then needs no request.
    for (const QByteArray &left : {QByteArray(), QByteArray("not a picture")}) {
        ASSERT_TRUE(m_home.writeFile(QStringLiteral("data/game/CUSA01234.png"), left));
        EXPECT_FALSE(isCoverUsable(m_home.filePath(QStringLiteral("data/game/CUSA01234.png"))));
        m_sim.resetCounters();
        TGame game;
        game.code = QStringLiteral("CUSA01234");
        game.platform = QStringLiteral("PS4");
        game.urlImage = m_sim.imageHostUrl() + QStringLiteral("/images/CUSA01234.webp");
        ASSERT_TRUE(SetImageGame(game)) << left.constData();
        EXPECT_EQ(m_sim.totalRequests(), 1);
        const QImage png(m_home.filePath(QStringLiteral("data/game/CUSA01234.png")), "PNG");
        EXPECT_FALSE(png.isNull());
        ASSERT_TRUE(SetImageGame(game));
        EXPECT_EQ(m_sim.totalRequests(), 1) << "a good cover is not fetched again";
    }
}

// A cover that cannot be written (the disk is full) leaves no file behind,
// tells why, and is fetched at the next lookup.
TEST_F(CoverTest, FailedSaveLeavesNoCoverAndTells)
{
    SaveFailures::instance()->reset();
    TGame game;
    game.code = QStringLiteral("CUSA01234");
    game.platform = QStringLiteral("PS4");
    game.urlImage = m_sim.imageHostUrl() + QStringLiteral("/images/CUSA01234.webp");
    // ENOSPC is injected at the write step for saves matching ".png", then cleared right after, so
    // the retry at the end can succeed.
    SaveFileTesting::failAt(SaveFileTesting::Step::Write, ENOSPC, QStringLiteral(".png"));
    EXPECT_FALSE(SetImageGame(game));
    SaveFileTesting::failAt(SaveFileTesting::Step::None, 0);
    EXPECT_EQ(QDir(m_home.filePath(QStringLiteral("data/game"))).entryList(QDir::Files),
              QStringList());
    // One failure is counted and one message told, naming the full disk; the reset before the
    // retry keeps later counts clean.
    EXPECT_EQ(SaveFailures::instance()->count(), 1);
    ASSERT_EQ(SaveFailures::instance()->told().size(), 1);
    EXPECT_TRUE(SaveFailures::instance()->told().first().contains(QStringLiteral("disk is full")));
    SaveFailures::instance()->reset();
    EXPECT_TRUE(SetImageGame(game));
}

// A header claiming more than the bounds is refused before a pixel is decoded:
// the WebP fixture is 34 bytes that claim 16383 x 16383 (a gigabyte and half a
// minute to decode). Nothing oversized reaches the cover folder.
TEST_F(CoverTest, OversizedCoversAreRefusedBeforeDecoding)
{
    QFile bombFile(QStringLiteral(VARNOCK_FIXTURES_DIR "/cover-bomb-16383.webp"));
    ASSERT_TRUE(bombFile.open(QIODevice::ReadOnly));
    const QByteArray bomb = bombFile.readAll();
    const auto encoded = [](const QSize &size, const char *format) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&out, format)) << format;
        return bytes;
    };
    // One pixel past kMaxSide on a single side is enough for a refusal.
    const int over = ImageBounds::kMaxSide + 1;
    // The PS3 case keeps the PNG as it came but is still refused for its size; the last case sits
    // exactly at kMaxSide and is kept, so the bound is inclusive.
    const struct
    {
        const char *name;
        const char *platform;
        QByteArray bytes;
        bool kept;
    } cases[] = {
        {"WebP bomb", "PS4", bomb, false},
        {"WebP bomb on the PS5 path", "PS5", bomb, false},
        {"PNG too wide", "PS5", encoded({over, 1}, "PNG"), false},
        {"TIFF too tall", "PS5", encoded({1, over}, "TIFF"), false},
        {"JPEG too wide", "PS5", encoded({over, 8}, "JPEG"), false},
        {"PNG kept as it came", "PS3", encoded({over, 1}, "PNG"), false},
        {"PNG at the bound", "PS5", encoded({ImageBounds::kMaxSide, 1}, "PNG"), true},
    };
    FakeHttpServer host;
    int n = 0;
    for (const auto &c : cases) {
        // Paths are /cover1, /cover2 and so on; n is reset to 0 before the second loop so each
        // case asks for its own path.
        host.on("/cover" + QByteArray::number(++n), [bytes = c.bytes](const auto &) {
            return FakeHttpServer::Reply::text(bytes, 200, "application/octet-stream");
        });
    }
    ScopedEnv catalogue("VARNOCK_PS4_CATALOGUE", host.url());
    ScopedEnv imageHost("VARNOCK_PS4_IMAGE_HOST", host.url());
    ASSERT_TRUE(m_home.writeFile(QStringLiteral("data/log.txt"), QByteArray()));
    n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EventLog::resetForTests();
        TGame game;
        // Codes run CUSA90001 to CUSA90007, one per case, so coverExists checks only that case's
        // file.
        game.code = QStringLiteral("CUSA9000%1").arg(++n);
        game.platform = QLatin1String(c.platform);
        game.urlImage = host.url(QStringLiteral("/cover%1").arg(n));
        EXPECT_EQ(SetImageGame(game), c.kept);
        EXPECT_EQ(coverExists(game.code), c.kept);
        // EventLog is reset per case, so exactly one "is too large" line is expected for each
        // refusal and none for the kept cover.
        EXPECT_EQ(EventLog::lines().filter(QStringLiteral("is too large")).size(), c.kept ? 0 : 1);
    }
}
