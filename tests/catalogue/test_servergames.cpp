// Titles the local layer misses, asked from the record server by code in batches.

#include "recordfixture.h"

#include "catalogue/gamecache.h"
#include "catalogue/searchgame.h"
#include "catalogue/servergames.h"
#include "foundation/table.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <optional>

namespace {

QString numbered(int i)
{
    return QStringLiteral("CUSA%1").arg(i, 5, 10, QLatin1Char('0'));
}

class ServerGamesTest : public RecordCacheTest
{
protected:
    // AskServerGames and the main thread's turn, waited for by the test.
    std::optional<ServerGames> ask(const QStringList &codes, QObject *context)
    {
        std::optional<ServerGames> delivered;
        QEventLoop loop;
        AskServerGames(codes, context, [&](const ServerGames &r) {
            delivered = r;
            loop.quit();
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        return delivered;
    }

    ServerGame current(const QString &code, const QString &version, const QString &key)
    {
        ServerGame g = serverGame(code, QStringLiteral("Known ") + code, version, key);
        // Fresh, so that no freshness check asks the catalogue again.
        g.dateUpdate = cashNow().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        return g;
    }
};

} // namespace

TEST_F(ServerGamesTest, ManyCodesGoInBatchesOfAHundred)
{
    for (int i = 0; i < 130; ++i)
        insertServerGame(current(numbered(i), QStringLiteral("01.05"), QStringLiteral("k")));

    // 130 known and 100 unknown codes, a repeat and an empty one.
    QStringList codes;
    for (int i = 0; i < 230; ++i)
        codes << numbered(i);
    codes << numbered(7) << QString();

    const ServerGames r = FetchServerGames(codes);
    EXPECT_EQ(r.requests, 3);
    EXPECT_TRUE(r.complete());
    ASSERT_EQ(r.games.size(), 130);
    QSet<QString> found;
    for (const TGame &g : r.games)
        found.insert(g.code);
    EXPECT_EQ(found.size(), 130);
    EXPECT_TRUE(found.contains(numbered(0)) && found.contains(numbered(129)));
    EXPECT_EQ(r.games.front().title, QStringLiteral("Known ") + r.games.front().code);
    EXPECT_TRUE(r.games.front().found);
    EXPECT_FALSE(r.games.front().id.isEmpty());

    // Nothing to ask: no request.
    EXPECT_EQ(FetchServerGames({QString()}).requests, 0);

    // A server that does not answer: every batch failed, nothing found.
    m_server.stop();
    const ServerGames down = FetchServerGames(codes);
    EXPECT_EQ(down.failedRequests, 3);
    EXPECT_TRUE(down.games.isEmpty());
}

TEST_F(ServerGamesTest, AServerKnownTitleCausesNoCatalogueRequest)
{
    const QString code = QStringLiteral("CUSA01234");
    insertServerGame(current(code, QStringLiteral("01.05"), QStringLiteral("k1234")));
    // A row of this run newer than the server's record stays as it is.
    TGame mine;
    mine.code = QStringLiteral("CUSA12345");
    mine.title = QStringLiteral("Mine");
    mine.version = QStringLiteral("01.09");
    SetCash(mine);
    TEspoObject older(QStringLiteral("CGame"));
    older.SetData(QStringLiteral("dateUpdate"), ftString, QStringLiteral("2020-01-01 00:00:00"));
    older.SetData(QStringLiteral("version"), ftString, QStringLiteral("01.00"));
    ASSERT_FALSE(older.Edit(mine.id).isEmpty());
    m_sim.resetCounters();

    QObject context;
    const std::optional<ServerGames> r
        = ask({code, QStringLiteral("CUSA12345"), QStringLiteral("CUSA99999")}, &context);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->requests, 1);
    EXPECT_EQ(r->games.size(), 2);

    TGame kept;
    GetCash(QStringLiteral("CUSA12345"), kept);
    EXPECT_EQ(kept.version, QStringLiteral("01.09"));

    // The lookup the scan makes for the title: a cache hit, no catalogue request.
    TGame cached;
    GetCash(code, cached);
    ASSERT_EQ(cached.code, code);
    TSearchGameThread search(code);
    search.GameInfo = cached;
    search.IsCash = true;
    search.Execute();
    EXPECT_EQ(search.GameInfo.version, QStringLiteral("01.05"));
    EXPECT_EQ(search.GameInfo.title, QStringLiteral("Known ") + code);
    for (PathKind kind :
         {PathKind::Search, PathKind::TitlePage, PathKind::PatchList, PathKind::Fallback})
        EXPECT_EQ(m_sim.requestCount(kind), 0) << int(kind);

    // Joined rows reach cashGame.dat at the next flush.
    flushCashFile();
    Table file(QStringLiteral("file"), TMyDataModule::cashGameSiteFields());
    ASSERT_TRUE(file.loadFromFile(cashGameFilePath()));
    EXPECT_TRUE(file.locate(QStringLiteral("code"), code));
}

TEST_F(ServerGamesTest, NothingJoinsWhenTheAskerIsGone)
{
    const QString code = QStringLiteral("CUSA01234");
    insertServerGame(current(code, QStringLiteral("01.05"), QString()));
    bool called = false;
    {
        QObject context;
        AskServerGames({code}, &context, [&](const ServerGames &) { called = true; });
        ASSERT_TRUE(waitForServerGames(20000));
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(called);
    TGame cached;
    GetCash(code, cached);
    EXPECT_TRUE(cached.code.isEmpty());
}
