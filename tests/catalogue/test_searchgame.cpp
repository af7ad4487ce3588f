/*
 * Tests the title lookup. GetMainGameInfo reads the catalogue's search answer, and
 * TSearchGameThread::Execute runs the whole chain: search, title page for the key, patch list or
 * fallback site for the version, then the cover. Its results are stored in a local cache layer and
 * on a record server. LookupTest runs Execute against a real record server, optionally seeding the
 * thread from the local layer with GetCash, so that fresh, stale and keyless cached records each
 * take their own path. Other tests cover failures, escaping of the query, checks on title IDs, and
 * which server drives the connection state.
 */
#include "recordfixture.h"

#include "catalogue/gamecache.h"
#include "catalogue/searchgame.h"
#include "foundation/table.h"
#include "net/connectionstate.h"
#include "net/espoobject.h"

#include "fakehttp.h"

using SearchTest = CatalogueTest;

namespace {
// Tests expect "My Game", the last part of this folder, as the title when the search names none.
const QString kFolder = QStringLiteral("/games/My Game");
}

// The search answer's shapes, from the first complete result to answers that
// make the title unknown.
TEST_F(SearchTest, ReadsTheSearchAnswer)
{
    struct Case
    {
        const char *name;
        QByteArray answer;
        QString code, title, region, icon;
        bool found;
    };
    const QString term = QStringLiteral("CUSA01234");
    // A result is taken only when it is complete: the first result lacks an icon, so the second is
    // used, yet a lone result with just titleid and name is still found. Empty or non-array
    // results keep the term as code and the folder name as title. Success false and a non-JSON
    // page leave the title empty. Every row has error and failed false, because any reply in these
    // shapes counts as an answer.
    const Case cases[] = {
        {"first result lacks icon, second complete",
         R"({"success":true,"results":[{"titleid":"CUSA00001","name":"A","region":"USA"},)"
         R"({"titleid":"CUSA00002","name":"B","region":"EUR","icon":"/i/b.tif"}]})",
         QStringLiteral("CUSA00002"), QStringLiteral("B"), QStringLiteral("EUR"),
         QStringLiteral("/i/b.tif"), true},
        {"only titleid and name",
         R"({"success":true,"results":[{"titleid":"CUSA00003","name":"C"}]})",
         QStringLiteral("CUSA00003"), QStringLiteral("C"), QString(), QString(), true},
        {"no results", R"({"success":true,"results":[]})", term, QStringLiteral("My Game"),
         QString(), QString(), false},
        {"results not an array", R"({"success":true,"results":{}})", term,
         QStringLiteral("My Game"), QString(), QString(), false},
        {"success false", R"({"success":false,"results":[{"titleid":"X"}]})", term, QString(),
         QString(), QString(), false},
        {"not JSON", "<html>Just a moment...</html>", term, QString(), QString(), QString(), false},
    };
    for (const Case &c : cases) {
        // Each row replaces the canned search reply for the same term.
        m_sim.setSearchAnswer(term, c.answer);
        bool failed = false;
        const TGame g
            = TSearchGameThread::GetMainGameInfo(term, QStringLiteral("PS4"), kFolder, &failed);
        EXPECT_EQ(g.code, c.code) << c.name;
        EXPECT_EQ(g.title, c.title) << c.name;
        EXPECT_EQ(g.region, c.region) << c.name;
        EXPECT_EQ(g.urlImage, c.icon) << c.name;
        EXPECT_EQ(g.found, c.found) << c.name;
        EXPECT_FALSE(g.error) << c.name;
        EXPECT_FALSE(failed) << c.name;
    }
}

TEST_F(SearchTest, CatalogueThatCannotBeAsked)
{
    struct Case
    {
        const char *name;
        QString platform;
        QString folder;
        Failure failure;
        QString title;
        int requests;
    };
    // Every row ends with error set and found false. The title falls back to the folder's last
    // part, except that a folder ending in a separator gives an empty title. With no platform,
    // nothing is asked.
    const Case cases[] = {
        {"server error", QStringLiteral("PS4"), kFolder, Failure::ServerError,
         QStringLiteral("My Game"), 1},
        {"rate limit", QStringLiteral("PS4"), kFolder, Failure::RateLimit,
         QStringLiteral("My Game"), 1},
        {"empty answer", QStringLiteral("PS4"), kFolder, Failure::Empty, QStringLiteral("My Game"),
         1},
        // A byte a second never trips the idle time-out; the transfer deadline ends it.
        {"answer dripping past the deadline", QStringLiteral("PS4"), kFolder, Failure::Drip,
         QStringLiteral("My Game"), 1},
        {"folder ending in a separator", QStringLiteral("PS4"), QStringLiteral("/games/x/"),
         Failure::Reset, QString(), 1},
        {"no platform", QString(), kFolder, Failure::None, QStringLiteral("My Game"), 0},
    };
    // The transfer deadline is kept short for the whole loop so that the dripping row ends
    // quickly.
    ScopedEnv deadline("VARNOCK_TRANSFER_DEADLINE", QStringLiteral("2"));
    for (const Case &c : cases) {
        m_sim.resetCounters();
        m_sim.clearFailures();
        m_sim.injectFailure(PathKind::Search, c.failure);
        bool failed = false;
        const TGame g = TSearchGameThread::GetMainGameInfo(QStringLiteral("CUSA01234"), c.platform,
                                                           c.folder, &failed);
        EXPECT_TRUE(g.error) << c.name;
        EXPECT_FALSE(g.found) << c.name;
        EXPECT_EQ(g.title, c.title) << c.name;
        // failed is set exactly when a request was made and went wrong; the no-platform row skips
        // the catalogue and stays unfailed.
        EXPECT_EQ(failed, c.requests > 0) << c.name;
        EXPECT_EQ(m_sim.totalRequests(), c.requests) << c.name;
    }
}

TEST_F(SearchTest, SearchTermIsOneQueryValue)
{
    // A PPSA code searched with platform PS5 is found, so search is not limited to PS4 codes.
    auto ps5 = title(QStringLiteral("PPSA01111"));
    ps5.platform = QStringLiteral("PS5");
    m_sim.upsertTitle(ps5);
    const TGame g = TSearchGameThread::GetMainGameInfo(QStringLiteral("PPSA01111"),
                                                       QStringLiteral("PS5"), kFolder);
    EXPECT_TRUE(g.found);
    m_sim.resetCounters();
    // The '&' and '=' in the term are percent-encoded (%26, %3D), so the whole term stays one
    // query value and cannot add a second term parameter.
    TSearchGameThread::GetMainGameInfo(QStringLiteral("CUSA1&term=CUSA01234"),
                                       QStringLiteral("PS4"), kFolder);
    EXPECT_EQ(
        m_sim.requestLog(),
        QStringList {QStringLiteral("GET /api/internal/search?term=CUSA1%26term%3DCUSA01234")});
}

TEST_F(SearchTest, EmptyCodeDoesNothing)
{
    // With an empty code, Execute returns before any request and before the cached game dataset is
    // created.
    TSearchGameThread search {QString()};
    search.GameInfo.platform = QStringLiteral("PS4");
    search.Execute();
    EXPECT_EQ(m_sim.totalRequests(), 0);
    EXPECT_EQ(m_dataModule.cdsCashGameSite(), nullptr);
}

// Whole lookups, with the shared cache on a real record server.
class LookupTest : public RecordCacheTest
{
protected:
    // Reads the local layer first when asked. A hit (non-empty code) seeds GameInfo and sets
    // IsCash so that Execute takes the cached path. Returns the thread by value so tests can
    // inspect its fields after Execute.
    TSearchGameThread run(const QString &code, bool fromCache = true)
    {
        TGame cached;
        if (fromCache)
            GetCash(code, cached);
        TSearchGameThread search(code);
        if (!cached.code.isEmpty()) {
            search.GameInfo = cached;
            search.IsCash = true;
        }
        search.Category = QStringLiteral("Main");
        search.GameInfo.platform = QStringLiteral("PS4");
        search.Folder = kFolder;
        search.Execute();
        return search;
    }

    // A server record of `code` with version 01.04, dated `hoursAgo` back,
    // loaded into the local layer.
    void cacheOld(int hoursAgo, const QString &key = QStringLiteral("k1234"),
                  const QString &code = QStringLiteral("CUSA01234"))
    {
        // The record is dated hoursAgo back in the server's text format. The local layer is then
        // reloaded from the server and asserted loaded, and a cover file is written so the cover
        // is not fetched. Counters are reset last so that later counts measure only the run. Tests
        // use 2 hours as fresh and 30 as stale.
        ServerGame g = serverGame(code, QStringLiteral("Cached"), QStringLiteral("01.04"), key);
        g.dateUpdate = cashNow()
                           .addSecs(-qint64(hoursAgo) * 3600)
                           .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        insertServerGame(g);
        resetCashLoaded();
        getLastVersion();
        ASSERT_TRUE(isCashLoaded());
        ASSERT_TRUE(m_home.writeFile(QStringLiteral("data/game/") + code + QStringLiteral(".png"),
                                     "cover"));
        m_sim.resetCounters();
    }

    QString serverVersion(const QString &code)
    {
        const Json list = serverGames(code);
        return list.empty() ? QStringLiteral("<none>") : text(list[0], "version");
    }
};

TEST_F(LookupTest, NewTitleIsLookedUpCachedAndGetsItsCover)
{
    // A new title costs exactly one search, title page, patch list and cover request, and its
    // version reaches the record server.
    const TSearchGameThread s = run(QStringLiteral("CUSA01234"));
    EXPECT_TRUE(s.GameInfo.found);
    EXPECT_FALSE(s.GameInfo.error);
    EXPECT_FALSE(s.CatalogueFailed);
    EXPECT_EQ(s.GameInfo.version, QStringLiteral("01.05"));
    EXPECT_EQ(s.GameInfo.key, QStringLiteral("k1234"));
    EXPECT_EQ(s.GameInfo.title, QStringLiteral("Game CUSA01234"));
    EXPECT_EQ(m_sim.requestCount(PathKind::Search), 1);
    EXPECT_EQ(m_sim.requestCount(PathKind::TitlePage), 1);
    EXPECT_EQ(m_sim.requestCount(PathKind::PatchList), 1);
    EXPECT_EQ(m_sim.requestCount(PathKind::Cover), 1);
    EXPECT_TRUE(coverExists(QStringLiteral("CUSA01234")));
    EXPECT_EQ(serverVersion(QStringLiteral("CUSA01234")), QStringLiteral("01.05"));

    // Unknown everywhere: "01.00", not found, and that definite answer is cached.
    const TSearchGameThread unknown = run(QStringLiteral("CUSA99999"));
    EXPECT_FALSE(unknown.GameInfo.found);
    EXPECT_EQ(unknown.GameInfo.version, QStringLiteral("01.00"));
    EXPECT_EQ(unknown.GameInfo.title, QStringLiteral("My Game"));
    EXPECT_EQ(serverVersion(QStringLiteral("CUSA99999")), QStringLiteral("01.00"));
}

TEST_F(LookupTest, PassingFailureDuringANewLookupCachesNothing)
{
    const struct
    {
        const char *name;
        PathKind kind;
        Failure failure;
        int count;
        bool checked; // a version was still found (the fallback site)
    } cases[] = {
        {"patch list 5xx three times", PathKind::PatchList, Failure::ServerError, 3, false},
        {"title page 5xx three times", PathKind::TitlePage, Failure::ServerError, 3, true},
        {"rate-limited patch list", PathKind::PatchList, Failure::RateLimit, 1, false},
    };
    // When the title page fails, the key is missing, so the version comes from the fallback site:
    // the lookup still counts as CatalogueFailed but is not an error. In every row, neither the
    // record server nor the local layer gains a record.
    for (const auto &c : cases) {
        m_sim.clearFailures();
        m_sim.injectFailure(c.kind, c.failure, c.count);
        const TSearchGameThread s = run(QStringLiteral("CUSA01234"));
        EXPECT_TRUE(s.CatalogueFailed) << c.name;
        // Without a version the title could not be checked: an error, not "not found".
        EXPECT_EQ(s.GameInfo.error, !c.checked) << c.name;
        EXPECT_EQ(s.GameInfo.version.isEmpty(), !c.checked) << c.name;
        EXPECT_EQ(serverVersion(QStringLiteral("CUSA01234")), QStringLiteral("<none>")) << c.name;
        EXPECT_TRUE(m_dataModule.cdsCashGameSite() == nullptr
                    || !m_dataModule.cdsCashGameSite()->locate(QStringLiteral("code"),
                                                               QStringLiteral("CUSA01234")))
            << c.name;
    }
}

TEST_F(LookupTest, FailedLookupDoesNotOverwriteAGoodServerRecord)
{
    insertServerGame(serverGame(QStringLiteral("CUSA01234"), QStringLiteral("Good"),
                                QStringLiteral("01.05"), QStringLiteral("k1234")));
    // The local layer never loaded (server down at start), so the title is
    // looked up afresh while the catalogue has a bad moment.
    m_sim.injectFailure(PathKind::PatchList, Failure::ServerError, 3);
    // fromCache false leaves GameInfo unseeded even though the server holds a record, which makes
    // it a new lookup.
    const TSearchGameThread s = run(QStringLiteral("CUSA01234"), false);
    EXPECT_TRUE(s.GameInfo.error);
    EXPECT_EQ(s.GameInfo.version, QString());
    const Json list = serverGames(QStringLiteral("CUSA01234"));
    ASSERT_EQ(list.size(), 1u);
    // The failed lookup leaves the existing record's version, key and orbispatches field as they
    // were.
    EXPECT_EQ(text(list[0], "version"), QStringLiteral("01.05"));
    EXPECT_EQ(text(list[0], "key"), QStringLiteral("k1234"));
    EXPECT_EQ(text(list[0], "orbispatches"), QStringLiteral("true"));
}

TEST_F(LookupTest, FreshCachedRecordAsksNothing)
{
    // A record 2 hours old counts as fresh: no request, and Refreshed stays false.
    cacheOld(2);
    const TSearchGameThread s = run(QStringLiteral("CUSA01234"));
    EXPECT_EQ(s.GameInfo.version, QStringLiteral("01.04"));
    EXPECT_FALSE(s.Refreshed);
    EXPECT_EQ(m_sim.totalRequests(), 0);
}

TEST_F(LookupTest, StaleRecordIsRefreshedWithOneRequestAndWrittenBack)
{
    // A 30-hour-old record is refreshed with one patch-list request. Only the version changes, and
    // the new version is written back to the server.
    cacheOld(30);
    const TSearchGameThread s = run(QStringLiteral("CUSA01234"));
    EXPECT_TRUE(s.Refreshed);
    EXPECT_EQ(s.GameInfo.version, QStringLiteral("01.05"));
    EXPECT_EQ(s.GameInfo.title, QStringLiteral("Cached")); // the rest is kept
    EXPECT_EQ(m_sim.requestCount(PathKind::PatchList), 1);
    EXPECT_EQ(m_sim.totalRequests(), 1);
    EXPECT_EQ(serverVersion(QStringLiteral("CUSA01234")), QStringLiteral("01.05"));

    // Both layers now hold the refresh: the next check asks nothing.
    TGame local;
    // The local layer holds the new version and is no longer stale, so a second run makes no
    // request.
    GetCash(QStringLiteral("CUSA01234"), local);
    EXPECT_EQ(local.version, QStringLiteral("01.05"));
    EXPECT_FALSE(isCashStale(local));
    m_sim.resetCounters();
    run(QStringLiteral("CUSA01234"));
    EXPECT_EQ(m_sim.totalRequests(), 0);
}

TEST_F(LookupTest, StaleRecordWithoutKeyAsksTheFallbackSite)
{
    // With no key in the cache and none on the title page, the stale refresh goes to the fallback
    // site once and never to the patch list.
    cacheOld(30, QString());
    m_sim.upsertTitle(title(QStringLiteral("CUSA01234"))); // no key on its page either
    const TSearchGameThread s = run(QStringLiteral("CUSA01234"));
    EXPECT_EQ(s.GameInfo.version, QStringLiteral("01.05"));
    EXPECT_EQ(m_sim.requestCount(PathKind::Fallback), 1);
    EXPECT_EQ(m_sim.requestCount(PathKind::PatchList), 0);
}

TEST_F(LookupTest, FailedRefreshKeepsTheCachedVersion)
{
    // Every patch-list request fails: the cached 01.04 is kept in both layers, and the local
    // record stays stale so that a later check tries again.
    cacheOld(30);
    m_sim.injectFailure(PathKind::PatchList, Failure::ServerError, -1);
    const TSearchGameThread s = run(QStringLiteral("CUSA01234"));
    EXPECT_TRUE(s.CatalogueFailed);
    EXPECT_EQ(s.GameInfo.version, QStringLiteral("01.04"));
    EXPECT_EQ(serverVersion(QStringLiteral("CUSA01234")), QStringLiteral("01.04"));
    TGame local;
    GetCash(QStringLiteral("CUSA01234"), local);
    EXPECT_TRUE(isCashStale(local)); // tried again at the next check
}

TEST_F(LookupTest, CachedRecordWithoutKeyGetsItsKeyWithoutASearch)
{
    // A fresh record that lacks its key fetches only the title page, with no search, and the key
    // is written back to the server record.
    cacheOld(2, QString());
    const TSearchGameThread s = run(QStringLiteral("CUSA01234"));
    EXPECT_EQ(s.GameInfo.key, QStringLiteral("k1234"));
    EXPECT_EQ(m_sim.requestCount(PathKind::Search), 0);
    EXPECT_EQ(m_sim.requestCount(PathKind::TitlePage), 1);
    EXPECT_EQ(text(serverGames(QStringLiteral("CUSA01234"))[0], "key"), QStringLiteral("k1234"));
}

// Every lookup that fetches a title page (a new title, a cached one without
// its key, a stale one) asks a page that failed again, three fetches in all,
// as the sync worker does; an empty page is such a failure.
TEST_F(LookupTest, EveryTitlePageFetchAsksAFailedPageAgain)
{
    enum class Path { New, CachedWithoutKey, StaleWithoutKey };
    const struct
    {
        const char *name;
        Path path;
        Failure failure;
        int failures;
        int pageRequests;
        bool gotKey;
    } cases[] = {
        {"new title, one empty page", Path::New, Failure::Empty, 1, 2, true},
        {"new title, empty pages only", Path::New, Failure::Empty, -1, 3, false},
        {"cached title, one empty page", Path::CachedWithoutKey, Failure::Empty, 1, 2, true},
        {"cached title, two empty pages", Path::CachedWithoutKey, Failure::Empty, 2, 3, true},
        {"cached title, empty pages only", Path::CachedWithoutKey, Failure::Empty, -1, 3, false},
        {"cached title, a 5xx page", Path::CachedWithoutKey, Failure::ServerError, 1, 2, true},
        {"stale title, empty pages only", Path::StaleWithoutKey, Failure::Empty, -1, 3, false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A title of its own per case, known to the catalogue with its key.
        const QString code = QStringLiteral("CUSA0%1").arg(2000 + ++n);
        const QString key = QStringLiteral("key") + code;
        m_sim.upsertTitle(title(code, key));
        m_sim.clearFailures();
        if (c.path != Path::New)
            cacheOld(c.path == Path::StaleWithoutKey ? 30 : 2, QString(), code);
        m_sim.resetCounters();
        m_sim.injectFailure(PathKind::TitlePage, c.failure, c.failures);
        // Only the cached paths read the local layer. An empty key in the cache is what sends them
        // to the title page.
        const TSearchGameThread s = run(code, c.path != Path::New);
        // One failing page costs two fetches, and a page that always fails stops at three.
        EXPECT_EQ(m_sim.requestCount(PathKind::TitlePage), c.pageRequests);
        EXPECT_EQ(s.GameInfo.key, c.gotKey ? key : QString());
        // A page never had is a passing failure, not a title without a key.
        EXPECT_EQ(s.CatalogueFailed, !c.gotKey);
    }
}

// A catalogue title ID that is not CUSA/PPSA and five digits is not adopted:
// the title keeps the ID from its file name, and no file is named after the odd one.
TEST_F(LookupTest, OddTitleIdFromTheCatalogueIsNotAdopted)
{
    // IDs that would leave the data folder, that have four or six digits, or that are empty.
    const char *odd[] = {"../../evil", "../../../pwned", "CUSA1234", "CUSA012345", ""};
    for (const char *id : odd) {
        SCOPED_TRACE(id);
        m_sim.setSearchAnswer(
            QStringLiteral("CUSA01234"),
            QByteArray(R"({"success":true,"results":[{"titleid":")") + id
                + R"(","name":"E","region":"EUR","icon":"/icons/CUSA01234.tif"}]})");
        const TSearchGameThread s = run(QStringLiteral("CUSA01234"), false);
        EXPECT_EQ(s.GameInfo.code, QStringLiteral("CUSA01234"));
        EXPECT_EQ(s.GameInfo.title, QStringLiteral("E"));
        // No cover file is written under the odd ID, neither in the home folder nor in its data
        // folder.
        EXPECT_FALSE(QFileInfo::exists(m_home.filePath(QStringLiteral("evil.png"))));
        EXPECT_FALSE(QFileInfo::exists(m_home.filePath(QStringLiteral("data/evil.png"))));
        EXPECT_FALSE(QFileInfo::exists(m_home.filePath(QStringLiteral("pwned.png"))));
    }
    // A well-formed one in lower case is taken in upper case.
    m_sim.setSearchAnswer(QStringLiteral("CUSA01234"),
                          R"({"success":true,"results":[{"titleid":"cusa09999","name":"E",)"
                          R"("region":"EUR","icon":"/icons/CUSA01234.tif"}]})");
    EXPECT_EQ(run(QStringLiteral("CUSA01234"), false).GameInfo.code, QStringLiteral("CUSA09999"));
}

// The connection light shows the record server's reachability alone: a
// catalogue that fails or cannot be reached leaves it green, and only the
// record server going away turns it red.
TEST_F(SearchTest, ConnectionLightFollowsTheRecordServerOnly)
{
    // The fake record server answers every request with an empty list. The probe's Filter against
    // it must succeed, and the connection state must read as connected, before the catalogue is
    // tested.
    auto record = std::make_unique<FakeHttpServer>();
    record->setDefault([](const FakeHttpServer::Request &) {
        return FakeHttpServer::Reply::json(R"({"total":0,"list":[]})");
    });
    ScopedEnv address {"VARNOCK_RECORD_SERVER", record->url()};
    TEspoObject probe(QStringLiteral("CVersion"));
    InternetConnection(false);
    ASSERT_TRUE(probe.Filter());
    ASSERT_TRUE(ConnectionState::isConnected());

    // A failing or reset search reply leaves the connection state connected.
    for (const Failure failure : {Failure::ServerError, Failure::Reset}) {
        m_sim.injectFailure(PathKind::Search, failure);
        bool failed = false;
        TSearchGameThread::GetMainGameInfo(QStringLiteral("CUSA01234"), QStringLiteral("PS4"),
                                           kFolder, &failed);
        EXPECT_TRUE(ConnectionState::isConnected()) << int(failure);
    }
    // After stop, the catalogue cannot be reached: the lookup reports failed, yet the state stays
    // connected.
    m_sim.stop();
    bool failed = false;
    TSearchGameThread::GetMainGameInfo(QStringLiteral("CUSA01234"), QStringLiteral("PS4"), kFolder,
                                       &failed);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(ConnectionState::isConnected()) << "an unreachable catalogue";

    // Destroying the record server makes Filter fail, and only this turns the state to
    // disconnected.
    record.reset();
    EXPECT_FALSE(probe.Filter());
    EXPECT_FALSE(ConnectionState::isConnected()) << "the record server went away";
}
