#include "catalogsim.h"
#include "cataloguefixture.h"

#include "catalogue/coverimage.h"

#include <QDir>
#include <QImage>

TEST(TitleId, OnlyPlainIdsNameFiles)
{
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
    m_sim.setCoverSize(200, 300);
    TGame game;
    game.code = QStringLiteral("CUSA01234");
    game.platform = QStringLiteral("PS4");
    game.urlImage = m_sim.imageHostUrl() + QStringLiteral("/images/CUSA01234.webp");
    ASSERT_TRUE(SetImageGame(game));

    const QImage png(m_home.filePath(QStringLiteral("data/game/CUSA01234.png")), "PNG");
    ASSERT_EQ(png.size(), QSize(200, 300));
    EXPECT_TRUE(png.hasAlphaChannel());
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
    ASSERT_TRUE(m_home.writeFile(QStringLiteral("data/game/CUSA12345.png"), "existing"));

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
        m_sim.resetCounters();
        TGame game;
        game.code = c.code;
        game.platform = QStringLiteral("PS4");
        game.urlImage = c.url;
        EXPECT_EQ(SetImageGame(game), c.file) << c.name;
        EXPECT_EQ(m_sim.totalRequests(), c.requests) << c.name;
    }
    EXPECT_EQ(m_home.readFile(QStringLiteral("data/game/CUSA12345.png")), QByteArray("existing"));
    EXPECT_FALSE(coverExists(QStringLiteral("CUSA33333")));
    EXPECT_FALSE(QFileInfo::exists(m_home.filePath(QStringLiteral("outside.png"))));
    EXPECT_EQ(QDir(m_home.filePath(QStringLiteral("data/game"))).entryList(QDir::Files),
              QStringList {QStringLiteral("CUSA12345.png")});
}
