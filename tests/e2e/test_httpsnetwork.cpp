// Lookups over HTTPS through a latency relay, as the catalogues are reached in
// real life: connections are kept and reused, a server closing idle ones is
// no failure, and a certificate that does not check out is never accepted.
#include "e2efixture.h"
#include "testauthority.h"

#include "foundation/gamestate.h"

#include <QEventLoop>
#include <QTimer>

#include <thread>

namespace {

using catalogsim::Host;

constexpr int kRoundTripMs = 20;

class HttpsNetworkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_packages.isValid());
        resetCashLoaded();
        setCacheMaxAgeHoursOverride(-1);
        GameCacheNotifier::instance()->reset();
        m_sim.setTitles(
            {catalogsim::Title::make(QStringLiteral("CUSA01111"), QStringLiteral("k1111"),
                                     {QStringLiteral("01.00"), QStringLiteral("01.02")}),
             catalogsim::Title::make(QStringLiteral("CUSA02222"), QStringLiteral("k2222"),
                                     {QStringLiteral("01.00")})});
    }

    // Serves with `identity` behind the relay; the program trusts m_authority only.
    void startSimulator(const TestAuthority::Identity &identity, int keepAliveSec = 5)
    {
        m_sim.setTls(identity);
        m_sim.setRoundTripMs(kRoundTripMs);
        m_sim.setKeepAlive(true, keepAliveSec);
        ASSERT_TRUE(m_sim.start());
        m_env = std::make_unique<catalogsim::Environment>(m_sim);
        const QString bundle = m_authority.bundleFile(m_packages.path());
        ASSERT_FALSE(bundle.isEmpty());
        m_trust = std::make_unique<ScopedEnv>("VARNOCK_CA_BUNDLE", bundle);
    }

    // Checks a folder holding one package of `code` (version 01.00), to the
    // end of its lookup, and gives the row's state.
    int checkTitle(const QString &code)
    {
        const QString folder = m_packages.filePath(code);
        QDir().mkpath(folder);
        QFile package(QDir(folder).filePath(packageName(code, QStringLiteral("01.00"))));
        EXPECT_TRUE(package.open(QIODevice::WriteOnly));
        package.close();
        m_lib.FindGameOfFolder(folder, QString());
        if (m_lib.runningLookups() > 0) {
            QEventLoop loop;
            QObject::connect(&m_lib, &GameLibrary::lookupsFinished, &loop, &QEventLoop::quit);
            QTimer::singleShot(30000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        EXPECT_EQ(m_lib.runningLookups(), 0);
        Table *t = m_dataModule.cdsPs4();
        if (!t || !t->locate(QStringLiteral("code"), code))
            return -1;
        return t->integer(QStringLiteral("state"));
    }

    TempAppHome m_home;
    ScopedEnv m_recordServer {"VARNOCK_RECORD_SERVER", QStringLiteral("http://127.0.0.1:9")};
    QTemporaryDir m_packages;
    TestAuthority m_authority;
    catalogsim::Simulator m_sim;
    std::unique_ptr<catalogsim::Environment> m_env;
    std::unique_ptr<ScopedEnv> m_trust;
    TMyDataModule m_dataModule;
    GameLibrary m_lib {&m_dataModule};
};

} // namespace

// Search, title page and patch list of two titles, one after the other: one
// connection to the catalogue and one to the image host carry them all.
TEST_F(HttpsNetworkTest, LookupsToOneHostShareOneConnection)
{
    startSimulator(m_authority.issue({QStringLiteral("127.0.0.1")}));
    EXPECT_EQ(checkTitle(QStringLiteral("CUSA01111")), toInt(GameState::NoUpdate));
    EXPECT_EQ(checkTitle(QStringLiteral("CUSA02222")), toInt(GameState::Update));
    EXPECT_EQ(m_sim.hostRequests(Host::Ps4), 6);
    EXPECT_EQ(m_sim.connectionCount(Host::Ps4), 1);
    EXPECT_EQ(m_sim.hostRequests(Host::Image), 2);
    EXPECT_EQ(m_sim.connectionCount(Host::Image), 1);
}

// The catalogue drops connections idle for a second: the next lookup opens a
// new one instead of failing on the dead one.
TEST_F(HttpsNetworkTest, ServerClosingIdleConnectionsIsNoFailure)
{
    startSimulator(m_authority.issue({QStringLiteral("127.0.0.1")}), 1);
    EXPECT_EQ(checkTitle(QStringLiteral("CUSA01111")), toInt(GameState::NoUpdate));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500 + kRoundTripMs));
    EXPECT_EQ(checkTitle(QStringLiteral("CUSA02222")), toInt(GameState::Update));
    EXPECT_EQ(m_sim.hostRequests(Host::Ps4), 6);
    EXPECT_EQ(m_sim.connectionCount(Host::Ps4), 2);
}

struct BadCertificate
{
    const char *name;
    bool otherAuthority; // signed by an authority the program does not trust
    const char *hostName; // the name the certificate is issued for
};

class HttpsCertificateTest : public HttpsNetworkTest,
                             public ::testing::WithParamInterface<BadCertificate>
{
};

// A certificate that does not check out makes the title "could not check";
// no request ever reaches the server.
TEST_P(HttpsCertificateTest, IsRefusedNeverAccepted)
{
    const BadCertificate &c = GetParam();
    const TestAuthority stranger(QStringLiteral("Another Authority"));
    const TestAuthority &issuer = c.otherAuthority ? stranger : m_authority;
    startSimulator(issuer.issue({QString::fromLatin1(c.hostName)}));
    EXPECT_EQ(checkTitle(QStringLiteral("CUSA01111")), toInt(GameState::Warning));
    EXPECT_GT(m_sim.connectionCount(Host::Ps4), 0);
    EXPECT_EQ(m_sim.hostRequests(Host::Ps4), 0);
}

INSTANTIATE_TEST_SUITE_P(Https, HttpsCertificateTest,
                         ::testing::Values(BadCertificate {"OtherAuthority", true, "127.0.0.1"},
                                           BadCertificate {"WrongHostName", false,
                                                           "catalogue.invalid"}),
                         [](const ::testing::TestParamInfo<BadCertificate> &info) {
                             return std::string(info.param.name);
                         });
