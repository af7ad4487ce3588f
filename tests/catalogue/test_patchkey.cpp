/*
 * Tests the patch-key helpers against a simulated catalogue (m_sim from CatalogueTest). Two pure
 * string cutters pull a key out of a title page and a version out of the fallback site's page.
 * GetLastVersionGame is checked for how it reads the patch list, how it retries, when it turns to
 * the fallback site, and when it reports failure through its out flag. SetKeyOfGame is checked for
 * which catalogue path it asks and for telling a server failure apart from a title with no key.
 * Most tests loop over case tables and attach each row's name to its assertions.
 */
#include "cataloguefixture.h"

#include "catalogue/patchkey.h"

// One table row: a label printed when the row fails, the page text fed in, and the expected cut,
// where an empty string means nothing was found.
struct CutCase
{
    const char *name;
    const char *page;
    const char *expected;
};

TEST(CutKeyOfPage, FindsTheQuotedValueAfterKey)
{
    // The expected key is the quoted value after 'key' that follows the data-loadparams marker. A
    // 'key' before the marker is ignored, matching is case-sensitive, entities such as &#39; are
    // not decoded, and an empty quoted value gives the same result as no value.
    const CutCase cases[] = {
        {"loadparams", "<div data-loadparams=\"{ 'titleid': 'CUSA01234', 'key': 'ab12' }\">",
         "ab12"},
        {"key before the attribute is ignored",
         "<p>'key': 'wrong'</p><div data-loadparams=\"{'key': 'right'}\">", "right"},
        {"no quote after key", "data-loadparams 'key'", ""},
        {"unterminated value", "data-loadparams 'key': 'abc", ""},
        {"no attribute", "<div>'key': 'abc'</div>", ""},
        {"case-sensitive", "DATA-LOADPARAMS 'KEY': 'abc'", ""},
        {"entities are not decoded", "data-loadparams=\"{&#39;key&#39;: &#39;x&#39;}\"", ""},
        {"empty value", "data-loadparams 'key': ''", ""},
    };
    for (const CutCase &c : cases)
        EXPECT_EQ(CutKeyOfPage(QString::fromUtf8(c.page)), QString::fromUtf8(c.expected)) << c.name;
}

TEST(CutVersionOfFallbackPage, TakesFiveCharactersAfterTheMarker)
{
    // The version is the five characters after the card-header marker and "Version ", so "Version
    // 01.23 (EUR)" gives "01.23". The first marker on the page wins, a page that ends after "01"
    // gives just "01", and "Version01.23" without the blank does not match.
    const CutCase cases[] = {
        {"marker", "<div class=\"card-header\">Version 01.23 (EUR)</div>", "01.23"},
        {"first marker wins", "\"card-header\">Version 02.00 .. \"card-header\">Version 01.00",
         "02.00"},
        {"page ends sooner", "\"card-header\">Version 01", "01"},
        {"no blank after Version", "\"card-header\">Version01.23", ""},
        {"no marker", "<html>No updates</html>", ""},
    };
    for (const CutCase &c : cases)
        EXPECT_EQ(CutVersionOfFallbackPage(QString::fromUtf8(c.page)),
                  QString::fromUtf8(c.expected))
            << c.name;
}

using LastVersionTest = CatalogueTest;

TEST_F(LastVersionTest, LastElementMarkedLatestWins)
{
    auto t = title(QStringLiteral("CUSA01234"), QStringLiteral("k1234"));
    // Two entries carry a boolean true and one carries the string "true". The expected 01.04 is
    // the last flagged entry in the list, not the first flagged one (01.02) and not the unflagged
    // 01.09.
    t.patchList
        = R"({"patches":[{"version":"01.02","is_latest":true},{"version":"01.09"},)"
          R"({"version":"01.03","is_latest":"true"},{"version":"01.04","is_latest":true}]})";
    // Registering the title makes the simulated catalogue serve this patch list for its code and
    // key.
    m_sim.upsertTitle(t);
    bool failed = false;
    EXPECT_EQ(GetLastVersionGame(t.code, t.key, &failed), QStringLiteral("01.04"));
    EXPECT_FALSE(failed);
}

// The patch list is asked up to three times while it gives no answer; an
// answer that is not usable is still definite unless it is a rate limit.
TEST_F(LastVersionTest, PatchListRetriesAndFailures)
{
    // Per row: the failure injected on the patch-list path, how many requests it hits, the key
    // passed in, the expected version, the expected failed flag, and the expected number of
    // patch-list requests.
    struct Case
    {
        const char *name;
        Failure failure;
        int count;
        QString key;
        QString version;
        bool failed;
        int requests;
    };
    const QString good = QStringLiteral("k1234");
    // Traced: two 5xx replies and then an answer take 3 requests, and three 5xx replies end as
    // failed after 3. A non-JSON page is asked again (2 requests), while a rate limit fails after
    // one request with no retry. A wrong key gives an empty version with failed left false, so it
    // counts as a definite "none".
    const Case cases[] = {
        {"answer", Failure::None, 0, good, QStringLiteral("01.05"), false, 1},
        {"two 5xx then an answer", Failure::ServerError, 2, good, QStringLiteral("01.05"), false,
         3},
        {"5xx three times", Failure::ServerError, 3, good, QString(), true, 3},
        {"connection reset three times", Failure::Reset, 3, good, QString(), true, 3},
        {"a page that is not JSON, then an answer", Failure::NonJson, 1, good,
         QStringLiteral("01.05"), false, 2},
        {"rate limit", Failure::RateLimit, 1, good, QString(), true, 1},
        {"wrong key (403)", Failure::None, 0, QStringLiteral("nope"), QString(), false, 1},
    };
    for (const Case &c : cases) {
        // m_sim outlives the loop, so counters and injected failures are cleared per row;
        // otherwise counts and leftover failures would carry into the next case.
        m_sim.resetCounters();
        m_sim.clearFailures();
        m_sim.injectFailure(PathKind::PatchList, c.failure, c.count);
        bool failed = false;
        EXPECT_EQ(GetLastVersionGame(QStringLiteral("CUSA01234"), c.key, &failed), c.version)
            << c.name;
        EXPECT_EQ(failed, c.failed) << c.name;
        EXPECT_EQ(m_sim.requestCount(PathKind::PatchList), c.requests) << c.name;
        // With a key given, the fallback site is never asked, even when every patch-list attempt
        // fails.
        EXPECT_EQ(m_sim.requestCount(PathKind::Fallback), 0) << c.name;
    }
}

TEST_F(LastVersionTest, WithoutKeyTheFallbackSiteIsAsked)
{
    bool failed = false;
    EXPECT_EQ(GetLastVersionGame(QStringLiteral("CUSA12345"), QString(), &failed),
              QStringLiteral("01.05"));
    EXPECT_FALSE(failed);
    // Without a key the fallback site is asked once, on a path that splits the code into its
    // prefix and its digits.
    EXPECT_EQ(m_sim.requestLog(), QStringList {QStringLiteral("GET /updates/CUSA/12345")});

    // Unknown on the fallback site (a 404 page): a definite "none".
    EXPECT_EQ(GetLastVersionGame(QStringLiteral("CUSA99999"), QString(), &failed), QString());
    EXPECT_FALSE(failed);

    // A server error from the fallback site sets failed, unlike the 404 page above, which is a
    // plain empty answer.
    m_sim.injectFailure(PathKind::Fallback, Failure::ServerError);
    EXPECT_EQ(GetLastVersionGame(QStringLiteral("CUSA12345"), QString(), &failed), QString());
    EXPECT_TRUE(failed);
}

TEST_F(LastVersionTest, EmptyFallbackSettingMeansNoRequest)
{
    // For this scope the fallback setting is empty, so a keyless lookup makes no request at all
    // and is not a failure.
    ScopedEnv noFallback("VARNOCK_FALLBACK_SITE", QString());
    bool failed = false;
    EXPECT_EQ(GetLastVersionGame(QStringLiteral("CUSA12345"), QString(), &failed), QString());
    EXPECT_FALSE(failed);
    EXPECT_EQ(m_sim.totalRequests(), 0);
}

using SetKeyOfGameTest = CatalogueTest;

TEST_F(SetKeyOfGameTest, AsksThePlatformsCatalogue)
{
    // The PS5 title must be known to the simulation for the PS5 row to return its key.
    auto ps5 = title(QStringLiteral("PPSA01111"), QStringLiteral("k5"));
    ps5.platform = QStringLiteral("PS5");
    m_sim.upsertTitle(ps5);

    struct Case
    {
        const char *name;
        QString code;
        QString platform;
        QString key;
        QStringList requests;
    };
    // Each platform asks its own path with the bare code. With no platform, nothing is asked. An
    // unknown title costs one request and yields no key. "../admin" is refused before any request.
    const Case cases[] = {
        {"PS4",
         QStringLiteral("CUSA01234"),
         QStringLiteral("PS4"),
         QStringLiteral("k1234"),
         {QStringLiteral("GET /CUSA01234")}},
        {"PS5",
         QStringLiteral("PPSA01111"),
         QStringLiteral("PS5"),
         QStringLiteral("k5"),
         {QStringLiteral("GET /PPSA01111")}},
        {"no platform: nothing asked", QStringLiteral("CUSA01234"), QString(), QString(), {}},
        {"unknown title (404 page)",
         QStringLiteral("CUSA55555"),
         QStringLiteral("PS4"),
         QString(),
         {QStringLiteral("GET /CUSA55555")}},
        {"a title ID that would leave its path",
         QStringLiteral("../admin"),
         QStringLiteral("PS4"),
         QString(),
         {}},
    };
    for (const Case &c : cases) {
        m_sim.resetCounters();
        TGame game;
        game.code = c.code;
        game.platform = c.platform;
        bool failed = false;
        const TGame out = SetKeyOfGame(game, &failed);
        EXPECT_EQ(out.key, c.key) << c.name;
        EXPECT_EQ(out.code, c.code) << c.name;
        // Rows with no key still leave failed false; none of them is a failure.
        EXPECT_FALSE(failed) << c.name;
        EXPECT_EQ(m_sim.requestLog(), c.requests) << c.name;
    }
}

TEST_F(SetKeyOfGameTest, ServerErrorIsAFailureNotAMissingKey)
{
    // A count of -1 is used here so that no title-page attempt succeeds.
    m_sim.injectFailure(PathKind::TitlePage, Failure::ServerError, -1);
    TGame game;
    game.code = QStringLiteral("CUSA01234");
    game.platform = QStringLiteral("PS4");
    bool failed = false;
    EXPECT_TRUE(SetKeyOfGame(game, &failed).key.isEmpty());
    EXPECT_TRUE(failed);
    // SetKeyOfGame gives up after exactly TitlePageAttempts fetches and reports it through failed
    // instead of returning a quiet empty key.
    EXPECT_EQ(m_sim.requestCount(PathKind::TitlePage), TitlePageAttempts);

    // A game that already has a key comes back unchanged with no request. This call also omits the
    // failed pointer.
    game.key = QStringLiteral("given");
    m_sim.resetCounters();
    EXPECT_EQ(SetKeyOfGame(game).key, QStringLiteral("given"));
    EXPECT_EQ(m_sim.totalRequests(), 0);
}
