/*
 * Tests the two-layer game cache: the server's CGame records loaded into the local table
 * cdsCashGameSite, with cashGame.dat as its file; lookups with GetCash; writes with SetCash and
 * SetCashSyncResult that reach both layers; and the freshness rules in isCashStale and cashNow.
 * Most tests run against the real record server of RecordCacheTest, and some stop it or point
 * VARNOCK_RECORD_SERVER at a canned httplib server to reach the file fallback. The Freshness and
 * ServerRecord tests need no server; they change TZ and put it back at the end.
 */
#include "recordfixture.h"

#include "catalogue/gamecache.h"
#include "foundation/table.h"
#include "net/servertime.h"

#include <QTimeZone>
#include <httplib.h>

#include <ctime>

#include <thread>

namespace {

// Used with addSecs: 23 and 25 hours lie on either side of the 24-hour default age.
constexpr qint64 kHour = 3600; // seconds

// The local layer, taken from the data module singleton.
Table *cash()
{
    return TMyDataModule::instance()->cdsCashGameSite();
}

// A cashGame.dat holding one row with this code.
void writeCashFile(const QString &code)
{
    // Built with the same fields as the local layer and saved where the cache reads it; the code
    // and version 01.01 let a test tell a row read from the file apart from server rows.
    Table file(QStringLiteral("file"), TMyDataModule::cashGameSiteFields());
    file.append();
    file.setValue(QStringLiteral("code"), code);
    file.setValue(QStringLiteral("version"), QStringLiteral("01.01"));
    file.post();
    // A failing ASSERT in this helper ends only the helper, not the calling test.
    ASSERT_TRUE(file.saveToFile(cashGameFilePath()));
}

} // namespace

using GameCacheTest = RecordCacheTest;

// Three records go in, one of them PS5; the load keeps only the two PS4 ones, so the count is 2
// and the PS5 code is not found.
TEST_F(GameCacheTest, LoadsPs4RecordsOnceAndAnswersFromThem)
{
    const QString id
        = insertServerGame(serverGame(QStringLiteral("CUSA01234"), QStringLiteral("Alpha"),
                                      QStringLiteral("01.05"), QStringLiteral("k1")));
    insertServerGame(serverGame(QStringLiteral("CUSA00002"), QStringLiteral("Beta"),
                                QStringLiteral("01.00"), QString()));
    ServerGame ps5 = serverGame(QStringLiteral("PPSA00001"));
    ps5.platform = QStringLiteral("PS5");
    insertServerGame(ps5);

    getLastVersion();
    ASSERT_TRUE(isCashLoaded());
    ASSERT_NE(cash(), nullptr);
    EXPECT_EQ(cash()->totalRowCount(), 2);
    EXPECT_TRUE(QFileInfo::exists(cashGameFilePath()));

    TGame hit;
    GetCash(QStringLiteral("CUSA01234"), hit);
    EXPECT_EQ(hit.id, id);
    EXPECT_EQ(hit.title, QStringLiteral("Alpha"));
    EXPECT_EQ(hit.version, QStringLiteral("01.05"));
    EXPECT_EQ(hit.key, QStringLiteral("k1"));
    EXPECT_TRUE(hit.found);
    EXPECT_FALSE(hit.error);
    // The server's text "2024-08-31 10:35:09" comes back as that same time in UTC.
    EXPECT_EQ(hit.dateUpdate, QDateTime(QDate(2024, 8, 31), QTime(10, 35, 9), Qt::UTC));

    TGame miss;
    GetCash(QStringLiteral("PPSA00001"), miss);
    EXPECT_TRUE(miss.code.isEmpty());

    // Loaded once: a later record on the server is not read again.
    insertServerGame(serverGame(QStringLiteral("CUSA00003")));
    // The second call does not load again: the count stays 2 although CUSA00003 is on the server
    // now.
    getLastVersion();
    EXPECT_EQ(cash()->totalRowCount(), 2);
}

// Our record server refuses such records, but an older one may hold them: a
// canned list answer stands in for it here.
TEST_F(GameCacheTest, AnUnreadableRecordFallsBackToTheFile)
{
    writeCashFile(QStringLiteral("CUSA77777"));
    httplib::Server legacy;
    // The second record has a null dateUpdate, which ReadServerGame refuses, so the whole load is
    // dropped: not loaded, and the single file row CUSA77777 at 01.01 is used.
    legacy.Get("/api/v1/CGame", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(
            R"({"total":2,"list":[)"
            R"({"id":"a1","code":"CUSA01234","name":"A","version":"01.00","region":"EUR",)"
            R"("key":"","platform":"PS4","icon":"","dateUpdate":"2024-08-31 10:00:00",)"
            R"("orbispatches":true},)"
            R"({"id":"a2","code":"CUSA00002","name":"B","version":"01.00","region":"EUR",)"
            R"("key":"","platform":"PS4","icon":"","dateUpdate":null,"orbispatches":true}]})",
            "application/json");
    });
    // Binds a free loopback port; listen_after_bind blocks, so it runs on its own thread, and stop
    // followed by join ends that thread before the checks.
    const int port = legacy.bind_to_any_port("127.0.0.1");
    std::thread serving([&legacy] { legacy.listen_after_bind(); });
    ScopedEnv server("VARNOCK_RECORD_SERVER", QStringLiteral("http://127.0.0.1:%1").arg(port));

    getLastVersion();
    legacy.stop();
    serving.join();
    EXPECT_FALSE(isCashLoaded());
    ASSERT_EQ(cash()->totalRowCount(), 1);
    TGame game;
    GetCash(QStringLiteral("CUSA77777"), game);
    EXPECT_EQ(game.version, QStringLiteral("01.01"));
}

// With no records on the server the local layer stays empty and unloaded, and the file is neither
// read in nor deleted.
TEST_F(GameCacheTest, AnEmptyServerListLeavesTheLocalLayerEmpty)
{
    writeCashFile(QStringLiteral("CUSA77777"));
    getLastVersion();
    EXPECT_FALSE(isCashLoaded());
    EXPECT_EQ(cash()->totalRowCount(), 0);
    EXPECT_TRUE(QFileInfo::exists(cashGameFilePath()));
}

TEST_F(GameCacheTest, ServerDownUsesTheFileAndADamagedFileEndsTheRun)
{
    // With the server down, the file's single row is used; then one byte in the middle is XORed
    // with 0x5a (a 100-byte file gets byte 50 changed).
    m_server.stop();
    writeCashFile(QStringLiteral("CUSA77777"));
    getLastVersion();
    EXPECT_EQ(cash()->totalRowCount(), 1);

    QByteArray bytes = m_home.readFile(QStringLiteral("data/game/cashGame.dat"));
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5a);
    ASSERT_TRUE(m_home.writeFile(QStringLiteral("data/game/cashGame.dat"), bytes));
    QStringList shown;
    // The connection is kept so the lambda, which holds a reference to the local list, is
    // disconnected before the list goes away.
    const auto connection
        = QObject::connect(GameCacheNotifier::instance(), &GameCacheNotifier::fatalCacheError,
                           [&shown](const QString &m) { shown.append(m); });
    // The damaged file raises fatalCacheError once with damagedFileMessage, marks the cache
    // damaged and deletes the file.
    getLastVersion();
    QObject::disconnect(connection);
    EXPECT_EQ(shown, QStringList {GameCacheNotifier::damagedFileMessage()});
    EXPECT_TRUE(GameCacheNotifier::instance()->cacheFileDamaged());
    EXPECT_FALSE(QFileInfo::exists(cashGameFilePath()));
}

TEST_F(GameCacheTest, SetCashInsertsANewTitleAndEditsAKnownOne)
{
    TGame fresh;
    fresh.code = QStringLiteral("CUSA01234");
    fresh.title = QStringLiteral("Alpha");
    fresh.version = QStringLiteral("01.05");
    fresh.key = QStringLiteral("k1");
    fresh.platform = QStringLiteral("PS4");
    fresh.found = true;
    // Two seconds earlier than now, so a server time truncated to whole seconds still falls at or
    // after this mark.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
    // A title unknown to both layers is inserted on the server, and fresh.id receives the server's
    // id, which the local row also keeps.
    SetCash(fresh);

    const Json inserted = serverGames(fresh.code);
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_EQ(text(inserted[0], "id"), fresh.id);
    EXPECT_EQ(text(inserted[0], "name"), QStringLiteral("Alpha"));
    QDateTime written = QDateTime::fromString(text(inserted[0], "dateUpdate"),
                                              QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // fromString gives local time; setTimeSpec keeps the same fields and reads them as UTC instead
    // of shifting them.
    written.setTimeSpec(Qt::UTC); // the server keeps UTC
    EXPECT_GE(written, before);
    EXPECT_LE(written, before.addSecs(10));
    ASSERT_TRUE(cash()->locate(QStringLiteral("code"), fresh.code));
    EXPECT_EQ(cash()->text(QStringLiteral("id")), fresh.id);

    // Known to the server but not to the local layer: edited by the server's id.
    const QString id = insertServerGame(serverGame(
        QStringLiteral("CUSA00002"), QStringLiteral("Beta"), QStringLiteral("01.00"), QString()));
    TGame known;
    known.code = QStringLiteral("CUSA00002");
    known.version = QStringLiteral("01.02");
    known.key = QStringLiteral("k2");
    known.found = true;
    // The title is known to the server only, so its record is edited by id: version becomes 01.02,
    // the name stays, and the local layer gains a row, making 2.
    SetCash(known);
    const Json edited = serverGames(known.code);
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(text(edited[0], "id"), id);
    EXPECT_EQ(text(edited[0], "version"), QStringLiteral("01.02"));
    EXPECT_EQ(text(edited[0], "name"), QStringLiteral("Beta")); // left as it was
    EXPECT_EQ(cash()->totalRowCount(), 2);
}

// A title ID carrying "&" must reach the server as one value, not select
// another title's record.
TEST_F(GameCacheTest, TitleIdWithAmpersandSelectsOnlyItself)
{
    insertServerGame(serverGame(QStringLiteral("CUSA00001"), QStringLiteral("Other"),
                                QStringLiteral("01.07"), QStringLiteral("kk")));
    TGame odd;
    // Sent unencoded, "&maxSize=5" would become a second query parameter and the query would match
    // CUSA00001.
    odd.code = QStringLiteral("CUSA00001&maxSize=5");
    odd.version = QStringLiteral("01.00");
    SetCash(odd);

    const Json other = serverGames(QStringLiteral("CUSA00001"));
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(text(other[0], "version"), QStringLiteral("01.07"));
    // Not a title ID: the server keeps it out of the shared cache.
    EXPECT_EQ(serverGames(odd.code).size(), 0u);
}

TEST_F(GameCacheTest, SyncResultIsWrittenBack)
{
    insertServerGame(serverGame(QStringLiteral("CUSA01234"), QStringLiteral("Alpha"),
                                QStringLiteral("01.04"), QStringLiteral("old")));
    getLastVersion();
    ASSERT_TRUE(isCashLoaded());

    // An empty key leaves the server's old key; the local row takes 01.05, and because it is not
    // stale the write also gave it a current date instead of the stored one.
    SetCashSyncResult(QStringLiteral("CUSA01234"), QStringLiteral("01.05"), QString());
    const Json server = serverGames(QStringLiteral("CUSA01234"));
    ASSERT_EQ(server.size(), 1u);
    EXPECT_EQ(text(server[0], "version"), QStringLiteral("01.05"));
    EXPECT_EQ(text(server[0], "key"), QStringLiteral("old")); // no key: the old one stays
    TGame local;
    GetCash(QStringLiteral("CUSA01234"), local);
    EXPECT_EQ(local.version, QStringLiteral("01.05"));
    EXPECT_FALSE(isCashStale(local));

    // Nothing is created for a title neither layer knows.
    SetCashSyncResult(QStringLiteral("CUSA09999"), QStringLiteral("01.01"), QStringLiteral("k"));
    EXPECT_EQ(serverGames(QStringLiteral("CUSA09999")).size(), 0u);
}

TEST(Freshness, AgeAgainstTheSetting)
{
    // The fixed now keeps every age exact; an undated game is always stale.
    TempAppHome home;
    const QDateTime now(QDate(2024, 9, 1), QTime(12, 0), Qt::UTC);
    TGame game;
    game.dateUpdate = now.addSecs(-23 * kHour);
    EXPECT_FALSE(isCashStale(game, now)); // default 24 hours
    game.dateUpdate = now.addSecs(-25 * kHour);
    EXPECT_TRUE(isCashStale(game, now));
    EXPECT_TRUE(isCashStale(TGame(), now)); // never dated

    ASSERT_TRUE(
        home.writeFile(QStringLiteral("data/setting.ini"), "[LongValue]\ncacheMaxAgeHours=48\n"));
    EXPECT_EQ(cacheMaxAgeHours(), 48);
    EXPECT_FALSE(isCashStale(game, now));
    // With the override at 0, even a date one hour ahead of now counts as stale; -1 removes the
    // override and the setting's 48 hours apply again.
    setCacheMaxAgeHoursOverride(0); // --max-age 0: everything is asked again
    game.dateUpdate = now.addSecs(3600);
    EXPECT_TRUE(isCashStale(game, now));
    setCacheMaxAgeHoursOverride(-1);
    EXPECT_EQ(cacheMaxAgeHours(), 48);
}

// Writes are saved once at a safe point, not after each one; nothing is lost
// when the file is read again before that point.
TEST_F(GameCacheTest, WritesReachTheFileAtTheFlushAndBeforeAReload)
{
    // With the server down, writes go only to the local layer; the file stays byte for byte until
    // flushCashFile writes 1 + 3 = 4 rows.
    m_server.stop();
    writeCashFile(QStringLiteral("CUSA77777"));
    getLastVersion();
    ASSERT_EQ(cash()->totalRowCount(), 1);
    const QByteArray before = m_home.readFile(QStringLiteral("data/game/cashGame.dat"));

    for (const char *code : {"CUSA00001", "CUSA00002", "CUSA00003"}) {
        TGame game;
        game.code = QLatin1String(code);
        game.version = QStringLiteral("01.02");
        game.found = true;
        SetCash(game);
    }
    EXPECT_EQ(m_home.readFile(QStringLiteral("data/game/cashGame.dat")), before)
        << "saved at every write";

    flushCashFile();
    Table file(QStringLiteral("file"), TMyDataModule::cashGameSiteFields());
    ASSERT_TRUE(file.loadFromFile(cashGameFilePath()));
    EXPECT_EQ(file.totalRowCount(), 4);

    // A write not yet flushed survives a reload from the file.
    TGame late;
    late.code = QStringLiteral("CUSA00004");
    late.version = QStringLiteral("01.03");
    SetCash(late);
    // The reload keeps the unflushed CUSA00004, so its version is 01.03 and the layer holds 4 + 1
    // = 5 rows.
    getLastVersion();
    TGame game;
    GetCash(QStringLiteral("CUSA00004"), game);
    EXPECT_EQ(game.version, QStringLiteral("01.03"));
    EXPECT_EQ(cash()->totalRowCount(), 5);
}

// "Now" is UTC whatever the machine's zone and whatever date the record
// server's Tehran clock shows: mixing that date with the local time of day
// judged records a day off around Tehran's midnight.
TEST(Freshness, NowIsUtcInEveryZoneAndAtTehranMidnight)
{
    // TZ and the server time text are saved here and put back after the cases.
    const QByteArray savedTz = qgetenv("TZ");
    const QString savedServer = ServerTimeText();
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    const QString tehranNow
        = utc.toTimeZone(QTimeZone("Asia/Tehran")).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The server's text is set a day ahead just after Tehran midnight (with fractional seconds)
    // and, next, a day behind just before it; a text that is no time at all closes the cases.
    const QString tehranTomorrow = utc.addDays(1)
                                       .toTimeZone(QTimeZone("Asia/Tehran"))
                                       .toString(QStringLiteral("yyyy-MM-dd 00:05:00.123"));
    const QString tehranYesterday = utc.addDays(-1)
                                        .toTimeZone(QTimeZone("Asia/Tehran"))
                                        .toString(QStringLiteral("yyyy-MM-dd 23:55:00"));
    struct Case
    {
        const char *tz;
        QString server;
    };
    const Case cases[] = {
        {"UTC", QString()},
        {"Asia/Tehran", tehranNow},
        {"America/Los_Angeles", tehranTomorrow},
        {"Pacific/Kiritimati", tehranYesterday},
        {"Asia/Tokyo", QStringLiteral("not a time")},
    };
    TGame fresh, stale;
    fresh.dateUpdate = utc.addSecs(-23 * kHour);
    stale.dateUpdate = utc.addSecs(-25 * kHour);
    {
        // A fresh home in its own block gives the default 24 hours, which fresh (23 h) and stale
        // (25 h) sit on either side of.
        TempAppHome home; // default age: 24 hours
        for (const Case &c : cases) {
            qputenv("TZ", c.tz);
            // tzset makes the C library take up the changed TZ before cashNow runs.
            tzset();
            SetServerTimeText(c.server);
            const QDateTime now = cashNow();
            EXPECT_EQ(now.timeSpec(), Qt::UTC) << c.tz;
            EXPECT_LE(qAbs(now.secsTo(QDateTime::currentDateTimeUtc())), 5) << c.tz;
            EXPECT_FALSE(isCashStale(fresh)) << c.tz;
            EXPECT_TRUE(isCashStale(stale)) << c.tz;
        }
    }
    // An unset TZ is unset again instead of being left as an empty value.
    if (savedTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedTz);
    tzset();
    SetServerTimeText(savedServer);
}

// A scan reads the age once; the run's override still wins.
TEST(Freshness, AScanReadsTheAgeOnce)
{
    TempAppHome home;
    ASSERT_TRUE(
        home.writeFile(QStringLiteral("data/setting.ini"), "[LongValue]\ncacheMaxAgeHours=48\n"));
    {
        // The scan reads 48 once; rewriting the setting to 6 is not seen while it lives, a nested
        // scan keeps 48, and the override 0 still wins. Once the scan is gone the file's 6 is
        // read.
        const CacheMaxAgeOfRun scan;
        ASSERT_TRUE(home.writeFile(QStringLiteral("data/setting.ini"),
                                   "[LongValue]\ncacheMaxAgeHours=6\n"));
        EXPECT_EQ(cacheMaxAgeHours(), 48);
        {
            const CacheMaxAgeOfRun nested;
            EXPECT_EQ(cacheMaxAgeHours(), 48);
        }
        EXPECT_EQ(cacheMaxAgeHours(), 48);
        setCacheMaxAgeHoursOverride(0);
        EXPECT_EQ(cacheMaxAgeHours(), 0);
        setCacheMaxAgeHoursOverride(-1);
    }
    EXPECT_EQ(cacheMaxAgeHours(), 6);
}

// A record's dateUpdate is UTC, read whatever the local zone, also at an hour
// the local clock skips; a text that names no real time refuses the record.
TEST(ServerRecord, DateUpdateIsReadAsUtc)
{
    const QByteArray savedTz = qgetenv("TZ");
    // In Berlin 02:30 on 2024-03-31 is skipped by the clock change, yet the text is still read as
    // UTC.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    struct Case
    {
        const char *text;
        QDateTime expected; // null: the record is refused
    };
    // Milliseconds are dropped (".123" gives 23:59:59); February 30, hour 24, a 'T' separator, a
    // letter in the hour and empty text all refuse the record.
    const Case cases[] = {
        {"2024-08-31 10:35:09", QDateTime(QDate(2024, 8, 31), QTime(10, 35, 9), Qt::UTC)},
        // 02:30 does not exist in Berlin that night.
        {"2024-03-31 02:30:00", QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::UTC)},
        {"2024-12-31 23:59:59.123", QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC)},
        {"2024-02-30 10:00:00", QDateTime()},
        {"2024-08-31 24:00:00", QDateTime()},
        {"2024-08-31T10:00:00", QDateTime()},
        {"2024-08-31 1a:00:00", QDateTime()},
        {"", QDateTime()},
    };
    for (const Case &c : cases) {
        // Every other member is valid, so dateUpdate alone decides whether the record is read.
        Json record
            = {{"id", "a1"},           {"code", "CUSA01234"}, {"name", "A"},       {"key", ""},
               {"version", "01.00"},   {"region", "EUR"},     {"platform", "PS4"}, {"icon", ""},
               {"dateUpdate", c.text}, {"orbispatches", true}};
        TGame game;
        const bool read = ReadServerGame(record, game);
        EXPECT_EQ(read, c.expected.isValid()) << c.text;
        if (read) {
            EXPECT_EQ(game.dateUpdate, c.expected) << c.text;
        }
    }
    if (savedTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedTz);
    tzset();
}
