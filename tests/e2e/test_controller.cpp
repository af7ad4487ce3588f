// The check through the game library controller in this process: scan run,
// lookups, syncs, counters and window state, against the catalogue simulator.

#include "e2efixture.h"
#include "libraryrecorder.h"

#include "net/espoobject.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QTimer>

namespace {

// Drives the GameLibrary controller end to end against the catalogue simulator m_sim. Each test
// seeds the simulator's titles and injected failures, writes package files and a configured
// folder, then calls FindGame, RecheckGame, CheckUpdate, GameInfoSync or Stop and waits on the
// LibraryRecorder until the scan or the syncs end. The recorder's counter texts, messages, button
// flags and window state are compared with the rows of games() and with the shared cache, both in
// memory and as read back from cashGame.dat. In the cases' own comments, state 0 is up to date, 1
// a newer patch, 2 could not be checked, 4 not in the catalogue and 5 loading. kNoFolderMessage is
// the exact first message expected when no folder is configured.
const QString kNoFolderMessage
    = QStringLiteral("لطفا وارد تنظیمات شوید و مسیر ریشه پوشه های بازی ها را ثبت نمایید");

// Gives the last component of a path, as QFileInfo::fileName does; the first test compares it with
// the package code to show each row points at its own package folder.
QString folderName(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

// Adds one GameLibrary over the inherited data module and a LibraryRecorder watching it to
// EndToEndTest; the helpers seed and read the shared cache and run a single scan.
class ControllerTest : public EndToEndTest
{
protected:
    // A fresh record in the local layer of the shared cache.
    void cacheTitle(const QString &code, const QString &key, const QString &version, bool found,
                    const QDateTime &dateUpdate = cashNow())
    {
        // Takes the existing cache table or creates it, so a first call on a fresh data module
        // still has a table to append to.
        Table *cache = m_dataModule.cdsCashGameSite() ? m_dataModule.cdsCashGameSite()
                                                      : m_dataModule.createCashGameSite();
        cache->append();
        cache->setValue(QStringLiteral("code"), code);
        cache->setValue(QStringLiteral("title"), QStringLiteral("Cached ") + code);
        cache->setValue(QStringLiteral("region"), QStringLiteral("USA"));
        cache->setValue(QStringLiteral("platform"), QStringLiteral("PS4"));
        cache->setValue(QStringLiteral("key"), key);
        cache->setValue(QStringLiteral("version"), version);
        cache->setValue(QStringLiteral("found"), found);
        // dateUpdate defaults to cashNow(), which makes the record fresh; the cache test relies on
        // fresh records being believed without a patch-list request.
        cache->setValue(QStringLiteral("dateUpdate"), dateUpdate);
        // An ASSERT in a void helper returns only from the helper, but gtest still marks the test
        // failed, so a rejected post cannot pass silently.
        ASSERT_TRUE(cache->post());
    }

    // The version cashGame.dat holds for `code`, as a later start would read it.
    QString savedVersion(const QString &code) const
    {
        // The file is read back with the cache's own field list rather than from the in-memory
        // table, so the value shows the write reached disk.
        Table file(QStringLiteral("file"), TMyDataModule::cashGameSiteFields());
        if (!file.loadFromFile(cashGameFilePath()) || !file.locate(QStringLiteral("code"), code))
            return QStringLiteral("<none>");
        return file.text(QStringLiteral("version"));
    }

    QString cachedText(const QString &code, const char *field) const
    {
        Table *cache = m_dataModule.cdsCashGameSite();
        if (!cache || !cache->locate(QStringLiteral("code"), code))
            return QStringLiteral("<none>");
        return cache->text(QLatin1String(field));
    }

    // One configured folder holding the given packages, scanned once.
    void scan(const QVector<QPair<QString, QString>> &packages)
    {
        // Each package's folder is named after its code, so every row's path ends in that code.
        for (const auto &p : packages)
            addPackage(p.first, p.first, p.second);
        // Folder slot 1 gets category Action, which the first test then expects on every row.
        configureFolder(1, m_packages.path(), QStringLiteral("Action"));
        m_lib.FindGame();
        // waitForScan blocks until the recorder sees the run end; if it times out, the helper
        // stops and the test fails.
        ASSERT_TRUE(m_rec.waitForScan());
    }

    // Base-class members are built before derived ones and members in declaration order, so
    // m_dataModule exists when m_lib is built and m_lib exists when m_rec attaches to it.
    GameLibrary m_lib {&m_dataModule};
    LibraryRecorder m_rec {m_lib};
};

TEST_F(ControllerTest, NewTitlesGetTheirStateFromTheCatalogue)
{
    // A title with an empty key, which per its case comment takes the fallback site and still
    // reports 01.02.
    catalogsim::Title noKey = title(QStringLiteral("CUSA00003"), QString(),
                                    {QStringLiteral("01.00"), QStringLiteral("01.02")});
    m_sim.setTitles({title(QStringLiteral("CUSA00001"), QStringLiteral("k1"),
                           {QStringLiteral("01.00"), QStringLiteral("01.05")}),
                     title(QStringLiteral("CUSA00002"), QStringLiteral("k2"),
                           {QStringLiteral("01.00"), QStringLiteral("01.10")}),
                     noKey});

    struct Case
    {
        const char *code;
        const char *local;
        const char *lastPatch;
        int state;
        bool found;
    };
    // Worked reading: CUSA00002 is at 01.00 while the catalogue's last patch is 01.10, so state 1.
    // Titles not in the catalogue expect LastPatch 01.00 whatever the local version, as CUSA00005
    // at 01.03 shows.
    const Case cases[] = {
        {"CUSA00001", "01.05", "01.05", 0, true}, // patch list, up to date
        {"CUSA00002", "01.00", "01.10", 1, true}, // patch list, newer patch
        {"CUSA00003", "01.02", "01.02", 0, true}, // no key: fallback site
        {"CUSA00004", "01.00", "01.00", 4, false}, // unknown: not in the catalogue
        {"CUSA00005", "01.03", "01.00", 4, false}, // whatever the local version
    };
    QVector<QPair<QString, QString>> packages;
    for (const Case &c : cases)
        packages.append({QLatin1String(c.code), QLatin1String(c.local)});
    scan(packages);

    ASSERT_NE(games(), nullptr);
    // Five packages give exactly five rows, one per code.
    EXPECT_EQ(games()->totalRowCount(), 5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const Table *t = row(QLatin1String(c.code));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->text(QStringLiteral("LastPatch")), QLatin1String(c.lastPatch));
        EXPECT_EQ(t->integer(QStringLiteral("state")), c.state);
        EXPECT_EQ(t->boolean(QStringLiteral("found")), c.found);
        // error stays false even for unknown titles, which keeps "not in the catalogue" (state 4)
        // apart from "could not be checked" (state 2).
        EXPECT_FALSE(t->boolean(QStringLiteral("error")));
        EXPECT_EQ(t->text(QStringLiteral("category")), QStringLiteral("Action"));
        EXPECT_EQ(t->text(QStringLiteral("platform")), QStringLiteral("PS4"));
        EXPECT_EQ(folderName(t->text(QStringLiteral("path"))), QLatin1String(c.code));
        // Found rows take the simulator's "Game <code>" title and must carry cover bytes; unknown
        // rows fall back to the folder's name.
        if (c.found) {
            EXPECT_EQ(t->text(QStringLiteral("title")),
                      QStringLiteral("Game ") + QLatin1String(c.code));
            EXPECT_FALSE(t->bytes(QStringLiteral("image")).isEmpty()) << "cover not loaded";
        } else {
            EXPECT_EQ(t->text(QStringLiteral("title")), QLatin1String(c.code)); // the folder's name
        }
    }
    // The last counter text, after all five lookups end, counts unknown titles as checked too.
    EXPECT_EQ(m_rec.counts.last(), QStringLiteral("Checked 5 of 5 titles"));
    // After the scan every button is enabled again, the window is attached and the loading
    // indicator is hidden.
    EXPECT_TRUE(m_lib.isFindGameEnabled());
    EXPECT_TRUE(m_lib.isGameInfoEnabled());
    EXPECT_TRUE(m_lib.isCheckUpdateEnabled());
    EXPECT_TRUE(m_rec.attached);
    EXPECT_FALSE(m_rec.loadingVisible);
    EXPECT_TRUE(m_rec.messages.isEmpty()) << m_rec.messages.join(QLatin1Char('|')).toStdString();
    // The key of CUSA00002, learned during the scan, is already in the cache, and the cache file
    // exists by the time the scan ends.
    EXPECT_EQ(cachedText(QStringLiteral("CUSA00002"), "key"), QStringLiteral("k2"));
    EXPECT_TRUE(QFileInfo::exists(cashGameFilePath()));
}

TEST_F(ControllerTest, CachedTitlesAreTakenFromTheCacheWithoutASearch)
{
    m_sim.setTitles(
        {title(QStringLiteral("CUSA00011"), QStringLiteral("k11"),
               {QStringLiteral("01.04"), QStringLiteral("01.09")}),
         title(QStringLiteral("CUSA00012"), QStringLiteral("k12"), {QStringLiteral("01.02")})});
    // Three fresh records: CUSA00011 with its key, CUSA00012 without a key, and CUSA00013 marked
    // not found.
    cacheTitle(QStringLiteral("CUSA00011"), QStringLiteral("k11"), QStringLiteral("01.04"), true);
    cacheTitle(QStringLiteral("CUSA00012"), QString(), QStringLiteral("01.02"), true);
    cacheTitle(QStringLiteral("CUSA00013"), QString(), QStringLiteral("01.00"), false);

    // Local versions against the cached ones: 01.04 equals 01.04, so state 0; 01.00 is below
    // 01.02, so state 1; CUSA00013 is not found, so state 4.
    scan({{QStringLiteral("CUSA00011"), QStringLiteral("01.04")},
          {QStringLiteral("CUSA00012"), QStringLiteral("01.00")},
          {QStringLiteral("CUSA00013"), QStringLiteral("01.00")}});

    // Cached titles cause no search and no patch-list request; the only title-page request fills
    // the missing key of CUSA00012, which the next check finds written back as k12.
    EXPECT_EQ(m_sim.requestCount(PathKind::Search), 0);
    EXPECT_EQ(m_sim.requestCount(PathKind::PatchList), 0); // fresh records are believed
    EXPECT_EQ(m_sim.requestCount(PathKind::TitlePage), 1); // only the missing key
    EXPECT_EQ(cachedText(QStringLiteral("CUSA00012"), "key"), QStringLiteral("k12"));

    const struct
    {
        const char *code;
        const char *lastPatch;
        int state;
        bool found;
    } expected[] = {{"CUSA00011", "01.04", 0, true},
                    {"CUSA00012", "01.02", 1, true},
                    {"CUSA00013", "01.00", 4, false}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.code);
        const Table *t = row(QLatin1String(e.code));
        ASSERT_NE(t, nullptr);
        // Titles carry the "Cached " prefix written by cacheTitle, showing the rows come from the
        // cache and not from the simulator's "Game " names.
        EXPECT_EQ(t->text(QStringLiteral("title")),
                  QStringLiteral("Cached ") + QLatin1String(e.code));
        EXPECT_EQ(t->text(QStringLiteral("LastPatch")), QLatin1String(e.lastPatch));
        EXPECT_EQ(t->integer(QStringLiteral("state")), e.state);
        EXPECT_EQ(t->boolean(QStringLiteral("found")), e.found);
        EXPECT_TRUE(t->text(QStringLiteral("key")).isEmpty()) << "the scan never fills the key";
    }
}

TEST_F(ControllerTest, CatalogueDownGivesErrorRowsAndCachesNothing)
{
    // Each failure kind runs the whole scan again with the same package and folder, after clearing
    // the previous kind.
    const Failure failures[]
        = {Failure::ServerError, Failure::RateLimit, Failure::Empty, Failure::Reset};
    for (Failure failure : failures) {
        SCOPED_TRACE(int(failure));
        m_sim.setTitles(
            {title(QStringLiteral("CUSA00021"), QStringLiteral("k21"), {QStringLiteral("01.00")})});
        m_sim.clearFailures();
        // The search path fails with -1 as its count, the form this file uses for a catalogue that
        // stays down for the whole run.
        m_sim.injectFailure(PathKind::Search, failure, -1);
        addPackage(QStringLiteral("CUSA00021"), QStringLiteral("CUSA00021"),
                   QStringLiteral("01.00"));
        configureFolder(1, m_packages.path(), QStringLiteral("Action"));
        m_lib.FindGame();
        ASSERT_TRUE(m_rec.waitForScan());

        const Table *t = row(QStringLiteral("CUSA00021"));
        ASSERT_NE(t, nullptr);
        // A row the catalogue could not be asked about has error set, is not found, has state 2
        // and an empty LastPatch, and its title falls back to the code.
        EXPECT_TRUE(t->boolean(QStringLiteral("error")));
        EXPECT_FALSE(t->boolean(QStringLiteral("found")));
        EXPECT_EQ(t->integer(QStringLiteral("state")), 2); // could not be checked
        EXPECT_EQ(t->text(QStringLiteral("LastPatch")), QString());
        EXPECT_EQ(t->text(QStringLiteral("title")), QStringLiteral("CUSA00021"));
        EXPECT_EQ(cachedText(QStringLiteral("CUSA00021"), "code"), QStringLiteral("<none>"));
        // Nothing to check in a row the catalogue could not be asked about.
        m_lib.CheckUpdate();
        // CheckUpdate starts no sync for a row in state 2.
        EXPECT_EQ(m_lib.runningSyncs(), 0);
    }
}

// "Check this title now": a row the catalogue could not check, and a row
// already checked, are looked up afresh (not from the cache); each shows
// Loading meanwhile and ends in its true state once the catalogue answers.
TEST_F(ControllerTest, RecheckEndsRowsInTheirTrueState)
{
    const QString outdated = QStringLiteral("CUSA00031");
    const QString upToDate = QStringLiteral("CUSA00032");
    m_sim.setTitles(
        {title(outdated, QStringLiteral("k31"), {QStringLiteral("01.00"), QStringLiteral("01.05")}),
         title(upToDate, QStringLiteral("k32"), {QStringLiteral("01.00")})});
    // Every search fails during the scan, so both rows begin at state 2 before any recheck.
    m_sim.injectFailure(PathKind::Search, Failure::ServerError, -1);
    scan({{outdated, QStringLiteral("01.00")}, {upToDate, QStringLiteral("01.00")}});
    for (const QString &code : {outdated, upToDate})
        ASSERT_EQ(row(code)->integer(QStringLiteral("state")), 2) << qPrintable(code);
    // RecheckGame returns false for a code that has no row.
    EXPECT_FALSE(m_lib.RecheckGame(QStringLiteral("CUSA09999")));

    // Rechecks each code, expects state 5 on it at once and the controller busy with Game Info and
    // Find Game disabled, then pumps events for up to 30 s until lookupsFinished and expects the
    // buttons back.
    auto recheck = [this](const QStringList &codes) {
        bool finished = false;
        // The connection is made before any RecheckGame so an early finish is not missed, and it
        // is dropped afterwards because the slot writes a local that dies with this call.
        const QMetaObject::Connection ended = QObject::connect(
            &m_lib, &GameLibrary::lookupsFinished, [&finished]() { finished = true; });
        for (const QString &code : codes) {
            // An ASSERT here returns only from the lambda; the test is still marked failed.
            ASSERT_TRUE(m_lib.RecheckGame(code));
            EXPECT_EQ(row(code)->integer(QStringLiteral("state")), 5) << qPrintable(code);
        }
        EXPECT_TRUE(m_lib.isBusy());
        EXPECT_FALSE(m_lib.isGameInfoEnabled());
        EXPECT_FALSE(m_lib.isFindGameEnabled());
        QDeadlineTimer deadline(30000);
        while (!finished && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QObject::disconnect(ended);
        ASSERT_TRUE(finished);
        EXPECT_FALSE(m_lib.isBusy());
        EXPECT_TRUE(m_lib.isGameInfoEnabled());
        EXPECT_TRUE(m_lib.isFindGameEnabled());
    };

    m_sim.clearFailures(); // the catalogue is back
    recheck({outdated, upToDate});
    struct Case
    {
        QString code, lastPatch;
        int state;
    };
    // Worked reading: outdated is at 01.00 against the catalogue's 01.05, so state 1; upToDate is
    // at 01.00 against 01.00, so state 0.
    const Case after[]
        = {{outdated, QStringLiteral("01.05"), 1}, {upToDate, QStringLiteral("01.00"), 0}};
    for (const Case &c : after) {
        const Table *t = row(c.code);
        EXPECT_FALSE(t->boolean(QStringLiteral("error"))) << qPrintable(c.code);
        EXPECT_TRUE(t->boolean(QStringLiteral("found"))) << qPrintable(c.code);
        EXPECT_EQ(t->text(QStringLiteral("LastPatch")), c.lastPatch) << qPrintable(c.code);
        EXPECT_EQ(t->integer(QStringLiteral("state")), c.state) << qPrintable(c.code);
    }

    // An up-to-date row asks the catalogue again, past its fresh cache record;
    // its title page answers empty twice and is asked again each time.
    m_sim.setTitles({title(upToDate, QStringLiteral("k32"),
                           {QStringLiteral("01.00"), QStringLiteral("01.02")})});
    m_sim.resetCounters();
    // Two empty title-page answers come first, so the third attempt succeeds: three title-page
    // requests in all, as checked below.
    m_sim.injectFailure(PathKind::TitlePage, Failure::Empty, 2);
    recheck({upToDate});
    EXPECT_EQ(m_sim.requestCount(PathKind::TitlePage), 3);
    EXPECT_EQ(m_sim.requestCount(PathKind::Fallback), 0); // the key was had, not given up
    EXPECT_EQ(row(upToDate)->text(QStringLiteral("LastPatch")), QStringLiteral("01.02"));
    EXPECT_EQ(row(upToDate)->integer(QStringLiteral("state")), 1);
}

// After "Check this title now" the counter tells the whole library, not the one
// title just checked: "could not be checked" stays while a row still could not be.
TEST_F(ControllerTest, CounterAfterASingleRecheckTellsTheLibrary)
{
    const QString first = QStringLiteral("CUSA00041");
    const QString second = QStringLiteral("CUSA00042");
    m_sim.setTitles({title(first, QStringLiteral("k41"), {QStringLiteral("01.00")}),
                     title(second, QStringLiteral("k42"), {QStringLiteral("01.00")})});
    m_sim.injectFailure(PathKind::Search, Failure::ServerError, -1);
    // counter keeps only the latest text sent by countTextChanged.
    QString counter;
    QObject::connect(&m_lib, &GameLibrary::countTextChanged,
                     [&counter](const QString &text) { counter = text; });
    scan({{first, QStringLiteral("01.00")}, {second, QStringLiteral("01.00")}});
    // Both searches failed, so the scan's counter reports two titles that could not be checked.
    EXPECT_EQ(counter, QStringLiteral("Checked 2 of 2 titles, 2 could not be checked"));

    // Same wait as the recheck helper of the test above, without the button checks; the connection
    // is dropped because finished is a local of each call.
    auto recheck = [this](const QString &code) {
        bool finished = false;
        const QMetaObject::Connection ended = QObject::connect(
            &m_lib, &GameLibrary::lookupsFinished, [&finished]() { finished = true; });
        ASSERT_TRUE(m_lib.RecheckGame(code));
        QDeadlineTimer deadline(30000);
        while (!finished && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QObject::disconnect(ended);
        ASSERT_TRUE(finished);
    };
    // Each step's counter reports the whole library: rechecking the first title while the
    // catalogue is down leaves 2, once it is back 1, and after the second title the plain "Checked
    // 2 of 2 titles".
    const struct
    {
        bool catalogueBack;
        QString code;
        const char *counter;
    } steps[] = {
        {false, first, "Checked 2 of 2 titles, 2 could not be checked"}, // still failing
        {true, first, "Checked 2 of 2 titles, 1 could not be checked"},
        {true, second, "Checked 2 of 2 titles"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.counter);
        // Once cleared, failures stay cleared for the later steps, so only the first step still
        // fails.
        if (step.catalogueBack)
            m_sim.clearFailures();
        recheck(step.code);
        EXPECT_EQ(counter, QLatin1String(step.counter));
    }
}

// A PS5 package: its own platform, the PS5 catalogue's search and title page,
// and the TIFF cover stored as PNG.
TEST_F(ControllerTest, Ps5TitleEndToEnd)
{
    catalogsim::Title ps5 = title(QStringLiteral("PPSA01234"), QStringLiteral("k5"),
                                  {QStringLiteral("01.00"), QStringLiteral("01.20")});
    // A PS5 platform and a TIFF cover make this title go through the PS5 search and the image
    // conversion.
    ps5.platform = QStringLiteral("PS5");
    ps5.cover = CoverKind::Tiff;
    m_sim.setTitles({ps5});

    scan({{QStringLiteral("PPSA01234"), QStringLiteral("01.00")}});

    const Table *t = row(QStringLiteral("PPSA01234"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text(QStringLiteral("platform")), QStringLiteral("PS5"));
    EXPECT_EQ(t->text(QStringLiteral("title")), QStringLiteral("Game PPSA01234"));
    EXPECT_EQ(t->text(QStringLiteral("LastPatch")), QStringLiteral("01.20"));
    EXPECT_EQ(t->integer(QStringLiteral("state")), 1);
    EXPECT_TRUE(t->boolean(QStringLiteral("found")));
    const QStringList log = m_sim.requestLog();
    // The request log must hold the search for this PS5 code; on failure the whole log is printed.
    EXPECT_TRUE(log.contains(QStringLiteral("GET /api/internal/search?term=PPSA01234")))
        << log.join(QLatin1Char('\n')).toStdString();
    // Exactly one cover request, and the stored bytes must decode as PNG although the cover was
    // served as TIFF.
    EXPECT_EQ(m_sim.requestCount(PathKind::Cover), 1);
    const QImage cover = QImage::fromData(t->bytes(QStringLiteral("image")), "PNG");
    EXPECT_FALSE(cover.isNull()) << "the TIFF cover is stored as PNG";
    // The platform reaches the cache record too, not only the row.
    EXPECT_EQ(cachedText(QStringLiteral("PPSA01234"), "platform"), QStringLiteral("PS5"));
}

TEST_F(ControllerTest, ATitleIdChangedByTheCatalogueStillEndsItsRow)
{
    catalogsim::Title renamed = title(QStringLiteral("CUSA09999"), QStringLiteral("k9"),
                                      {QStringLiteral("01.00"), QStringLiteral("01.02")});
    // The catalogue answers a search for CUSA00077 with a title whose code is CUSA09999.
    renamed.searchTerms = {QStringLiteral("CUSA00077")};
    m_sim.setTitles({renamed});

    scan({{QStringLiteral("CUSA00077"), QStringLiteral("01.02")}});

    // Still one row, found under the catalogue's code CUSA09999 and not the folder's.
    ASSERT_EQ(games()->totalRowCount(), 1);
    const Table *t = row(QStringLiteral("CUSA09999"));
    ASSERT_NE(t, nullptr);
    // Local 01.02 equals the last patch 01.02, so state 0 and not a row left at 5.
    EXPECT_EQ(t->integer(QStringLiteral("state")), 0) << "the row must not stay Loading";
    EXPECT_EQ(t->text(QStringLiteral("LastPatch")), QStringLiteral("01.02"));
    EXPECT_EQ(t->text(QStringLiteral("localVersion")), QStringLiteral("01.02"));
    EXPECT_EQ(m_rec.counts.last(), QStringLiteral("Checked 1 of 1 titles"));
}

TEST_F(ControllerTest, TwoFilesOfOneTitle)
{
    m_sim.setTitles({title(QStringLiteral("CUSA00031"), QStringLiteral("k31"),
                           {QStringLiteral("01.00"), QStringLiteral("01.05")})});
    struct Case
    {
        const char *first;
        const char *second;
        const char *local; // the highest version met
        const char *finished; // lookups ended
    };
    // Worked reading: files at 01.00 and 01.05, in either order, give local 01.05, which matches
    // the catalogue's 01.05, so state 0.
    const Case cases[] = {{"01.00", "01.05", "01.05", "Checked 1 of 1 titles"},
                          {"01.05", "01.00", "01.05", "Checked 1 of 1 titles"},
                          {"01.05", "01.05", "01.05", "Checked 1 of 1 titles"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first + std::string(" ") + c.second);
        // Each case gets its own temporary folder, removed at the end of the iteration, so earlier
        // cases' files are never scanned.
        QTemporaryDir packages;
        const QString code = QStringLiteral("CUSA00031");
        // The second file sits in subfolder b, so the walk meets two files of one title in
        // different folders.
        QDir(packages.path()).mkpath(QStringLiteral("b"));
        // The QFile temporary opens and closes within this statement, leaving an empty file with
        // the package name.
        QFile(QDir(packages.path()).filePath(packageName(code, QLatin1String(c.first))))
            .open(QIODevice::WriteOnly);
        QFile(QDir(packages.path())
                  .filePath(QStringLiteral("b/") + packageName(code, QLatin1String(c.second))))
            .open(QIODevice::WriteOnly);
        // An empty category for this folder.
        configureFolder(1, packages.path(), QString());
        // A fresh cache each case, so every case searches instead of reading the record left by
        // the previous one.
        m_dataModule.createCashGameSite(); // every case asks the catalogue
        // Counters are reset so the single search expected below is this case's alone.
        m_sim.resetCounters();
        m_lib.FindGame();
        ASSERT_TRUE(m_rec.waitForScan());

        ASSERT_EQ(games()->totalRowCount(), 1);
        const Table *t = row(code);
        EXPECT_EQ(t->text(QStringLiteral("localVersion")), QLatin1String(c.local));
        EXPECT_EQ(t->integer(QStringLiteral("state")), 0);
        EXPECT_EQ(m_rec.counts.last(), QLatin1String(c.finished));
        // One lookup per title, whatever the order of its files.
        EXPECT_EQ(m_sim.requestCount(PathKind::Search), 1);
    }
}

TEST_F(ControllerTest, HandedOverFolderWithOnePackageOpensGameInfo)
{
    m_sim.setTitles({title(QStringLiteral("CUSA00041"), QStringLiteral("k41"),
                           {QStringLiteral("01.00"), QStringLiteral("01.01")})});
    // The configured folder points at "elsewhere", which nothing creates, with category Other; the
    // handed-over folder is the one addPackage returns.
    configureFolder(1, m_packages.filePath(QStringLiteral("elsewhere")), QStringLiteral("Other"));
    ParamFolder
        = addPackage(QStringLiteral("one"), QStringLiteral("CUSA00041"), QStringLiteral("01.00"));

    m_lib.FindGame();
    ASSERT_TRUE(m_rec.waitForScan());

    // One package in the handed-over folder brings one Game Info request and no sync.
    EXPECT_EQ(m_rec.gameInfoRequests, 1);
    EXPECT_EQ(m_lib.runningSyncs(), 0) << "one package: Game Info, not Check Update";
    // The run consumes ParamFolder and leaves it empty.
    EXPECT_TRUE(ParamFolder.isEmpty());
    EXPECT_TRUE(m_rec.messages.isEmpty()) << "the configured folders are not scanned";
    const Table *t = row(QStringLiteral("CUSA00041"));
    ASSERT_NE(t, nullptr);
    // The row's category is empty, so it came from the handed-over folder and not from the
    // configured one with category Other.
    EXPECT_EQ(t->text(QStringLiteral("category")), QString());
    // Local 01.00 against the catalogue's 01.01 gives state 1.
    EXPECT_EQ(t->integer(QStringLiteral("state")), 1);
    // A row that is neither up to date nor outdated is synced by Game Info.
    EXPECT_FALSE(m_lib.GameInfoSync());
}

TEST_F(ControllerTest, HandedOverFolderWithSeveralPackagesRunsCheckUpdate)
{
    m_sim.setTitles(
        {title(QStringLiteral("CUSA00051"), QStringLiteral("k51"),
               {QStringLiteral("01.00"), QStringLiteral("01.03")}),
         title(QStringLiteral("CUSA00052"), QStringLiteral("k52"), {QStringLiteral("01.00")})});
    // Two packages under "two", whose path is handed over as ParamFolder.
    addPackage(QStringLiteral("two/a"), QStringLiteral("CUSA00051"), QStringLiteral("01.00"));
    addPackage(QStringLiteral("two/b"), QStringLiteral("CUSA00052"), QStringLiteral("01.00"));
    ParamFolder = m_packages.filePath(QStringLiteral("two"));
    m_sim.upsertTitle(title(QStringLiteral("CUSA00051"), QStringLiteral("k51"),
                            {QStringLiteral("01.00"), QStringLiteral("01.03")}));

    m_lib.FindGame();
    ASSERT_TRUE(m_rec.waitForScan());

    // Several packages bring no Game Info request; Check Update runs instead.
    EXPECT_EQ(m_rec.gameInfoRequests, 0);
    EXPECT_TRUE(ParamFolder.isEmpty());
    // Only the outdated title is synced.
    EXPECT_EQ(m_lib.CountStartThread(), 1);
    ASSERT_TRUE(m_rec.waitForSyncs());
    // The last two counter texts are the sync's own start and end.
    EXPECT_EQ(m_rec.counts.mid(m_rec.counts.size() - 2),
              QStringList({QStringLiteral("Checking for updates 0 of 1"),
                           QStringLiteral("Checking for updates 1 of 1")}));
    EXPECT_EQ(m_sim.requestCount(PathKind::TitlePage), 1 + 2); // the sync fetches its key again
    const Table *t = row(QStringLiteral("CUSA00051"));
    EXPECT_EQ(t->text(QStringLiteral("LastPatch")), QStringLiteral("01.03"));
    EXPECT_EQ(t->integer(QStringLiteral("state")), 1);
    // The handed-over folder gives no category here either.
    EXPECT_EQ(t->text(QStringLiteral("category")), QString());
}

TEST_F(ControllerTest, SyncSuccessAndFailure)
{
    struct Case
    {
        const char *name;
        bool failTitlePage;
        const char *lastPatch;
        int state;
        bool writtenBack;
    };
    // On success the catalogue's newly added 01.06 reaches the row, the cache and the file; on
    // failure the row ends in state 2 with an empty LastPatch.
    const Case cases[] = {
        {"success", false, "01.06", 1, true},
        {"failure", true, "", 2, false}, // the cache keeps what it had
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_sim.clearFailures();
        m_sim.setTitles({title(QStringLiteral("CUSA00061"), QStringLiteral("k61"),
                               {QStringLiteral("01.00"), QStringLiteral("01.05")})});
        scan({{QStringLiteral("CUSA00061"), QStringLiteral("01.00")}});
        // The scan must leave the row in state 1, or CheckUpdate would have nothing to sync.
        ASSERT_EQ(row(QStringLiteral("CUSA00061"))->integer(QStringLiteral("state")), 1);

        m_sim.upsertTitle(
            title(QStringLiteral("CUSA00061"), QStringLiteral("k61"),
                  {QStringLiteral("01.00"), QStringLiteral("01.05"), QStringLiteral("01.06")}));
        if (c.failTitlePage)
            m_sim.injectFailure(PathKind::TitlePage, Failure::ServerError, -1);
        m_sim.resetCounters();
        // The cache's version after the scan, which the failing case must still find afterwards.
        const QString cachedBefore = cachedText(QStringLiteral("CUSA00061"), "version");
        m_lib.CheckUpdate();
        ASSERT_TRUE(m_rec.waitForSyncs());

        const Table *t = row(QStringLiteral("CUSA00061"));
        EXPECT_EQ(t->text(QStringLiteral("LastPatch")), QLatin1String(c.lastPatch));
        EXPECT_EQ(t->integer(QStringLiteral("state")), c.state);
        EXPECT_EQ(cachedText(QStringLiteral("CUSA00061"), "version"),
                  c.writtenBack ? QStringLiteral("01.06") : cachedBefore);
        // The file is read back after the syncs end, so it shows what a later start would read.
        EXPECT_EQ(savedVersion(QStringLiteral("CUSA00061")),
                  c.writtenBack ? QStringLiteral("01.06") : cachedBefore)
            << "saved when the last sync ended";
        if (c.failTitlePage) {
            // A failing title page is tried three times, and no patch list is asked for without
            // it.
            EXPECT_EQ(m_sim.requestCount(PathKind::TitlePage), 3) << "three attempts";
            EXPECT_EQ(m_sim.requestCount(PathKind::PatchList), 0);
        }
    }
}

TEST_F(ControllerTest, CounterSequenceOfThreeSyncs)
{
    QVector<catalogsim::Title> titles;
    QVector<QPair<QString, QString>> packages;
    for (const char *code : {"CUSA00071", "CUSA00072", "CUSA00073"}) {
        // Three keyless titles, each behind (01.00 against 01.01), so CheckUpdate syncs all three.
        titles.append(title(QLatin1String(code), QString(),
                            {QStringLiteral("01.00"), QStringLiteral("01.01")}));
        packages.append({QLatin1String(code), QStringLiteral("01.00")});
    }
    m_sim.setTitles(titles);
    scan(packages);
    // The scan's texts and button states are dropped so only the sync sequence is compared.
    m_rec.counts.clear();
    m_rec.buttonsAtCount.clear();

    m_lib.CheckUpdate();
    ASSERT_TRUE(m_rec.waitForSyncs());

    // The total grows as each sync starts (0 of 1, 0 of 2, 0 of 3), then the done count climbs to
    // 3 of 3.
    EXPECT_EQ(m_rec.counts,
              QStringList({QStringLiteral("Checking for updates 0 of 1"),
                           QStringLiteral("Checking for updates 0 of 2"),
                           QStringLiteral("Checking for updates 0 of 3"),
                           QStringLiteral("Checking for updates 1 of 3"),
                           QStringLiteral("Checking for updates 2 of 3"),
                           QStringLiteral("Checking for updates 3 of 3")}));
    // One button state is recorded with each counter text; the buttons come back only with the
    // last text, when all three are done.
    EXPECT_EQ(m_rec.buttonsAtCount, QList<bool>({false, false, false, false, false, true}));
    EXPECT_TRUE(m_lib.isFindGameEnabled());
    EXPECT_TRUE(m_lib.isCheckUpdateEnabled());
    EXPECT_TRUE(m_lib.isGameInfoEnabled());
}

TEST_F(ControllerTest, CheckUpdateStartsNothingWhenEverythingIsUpToDate)
{
    m_sim.setTitles(
        {title(QStringLiteral("CUSA00081"), QStringLiteral("k81"), {QStringLiteral("01.00")})});
    scan({{QStringLiteral("CUSA00081"), QStringLiteral("01.00")}});
    // The flag is turned off by hand before calling CheckUpdate.
    m_lib.setCheckUpdateEnabled(false); // as the filter list may leave it
    m_rec.counts.clear();

    m_lib.CheckUpdate();

    // With nothing outdated, CheckUpdate starts no sync, sends no counter text and leaves the flag
    // off.
    EXPECT_EQ(m_lib.runningSyncs(), 0);
    EXPECT_TRUE(m_rec.counts.isEmpty());
    EXPECT_FALSE(m_lib.isCheckUpdateEnabled()) << "buttons are left as they were";
}

TEST_F(ControllerTest, GameInfoSyncAfterAScanClosesItsCount)
{
    m_sim.setTitles(
        {title(QStringLiteral("CUSA00091"), QStringLiteral("k91"),
               {QStringLiteral("01.00"), QStringLiteral("01.02")}),
         title(QStringLiteral("CUSA00092"), QStringLiteral("k92"), {QStringLiteral("01.00")})});
    scan({{QStringLiteral("CUSA00091"), QStringLiteral("01.00")},
          {QStringLiteral("CUSA00092"), QStringLiteral("01.00")}});
    ASSERT_EQ(m_rec.counts.last(), QStringLiteral("Checked 2 of 2 titles"));
    // A row left with a warning by an earlier check.
    Table *t = games();
    ASSERT_TRUE(t->locate(QStringLiteral("code"), QStringLiteral("CUSA00091")));
    t->edit();
    t->setValue(QStringLiteral("state"), 2);
    t->post();
    m_rec.counts.clear();

    // GameInfoSync returns true because a row in state 2 is there to sync.
    ASSERT_TRUE(m_lib.GameInfoSync());
    ASSERT_TRUE(m_rec.waitForSyncs());

    // The searches of the scan are not part of the sync's count, so it closes
    // and the buttons come back.
    EXPECT_EQ(m_rec.counts,
              QStringList({QStringLiteral("Checking for updates 0 of 1"),
                           QStringLiteral("Checking for updates 1 of 1")}));
    EXPECT_TRUE(m_lib.isFindGameEnabled());
    EXPECT_TRUE(m_lib.isGameInfoEnabled());
    // The sync ends the row in its true state, 1.
    EXPECT_EQ(row(QStringLiteral("CUSA00091"))->integer(QStringLiteral("state")), 1);
}

TEST_F(ControllerTest, NoFolderToScan)
{
    struct Case
    {
        const char *name;
        bool setPath3;
        int messages;
    };
    const Case cases[] = {{"nothing configured", false, 1}, {"Path3 set, not enabled", true, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempAppHome home;
        m_rec.messages.clear();
        m_rec.settingsPageRequests = 0;
        // Path3 is written with a folder that holds a package but is not enabled, so no message is
        // shown and the folder is still not scanned.
        if (c.setPath3)
            WriteSettingString(
                SettingKeys::path(3),
                addPackage(QString(), QStringLiteral("CUSA00101"), QStringLiteral("01.00")));
        m_lib.FindGame();
        ASSERT_TRUE(m_rec.waitForScan());

        // The number of messages equals the number of settings-page requests: one of each when
        // nothing is configured, none when Path3 is set.
        EXPECT_EQ(m_rec.messages.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(m_rec.messages.first(), kNoFolderMessage);
        }
        EXPECT_EQ(m_rec.settingsPageRequests, c.messages);
        // No rows, Check Update off, the other two buttons on, and not one request to the
        // simulator.
        EXPECT_EQ(games()->totalRowCount(), 0);
        EXPECT_FALSE(m_lib.isCheckUpdateEnabled());
        EXPECT_TRUE(m_lib.isGameInfoEnabled());
        EXPECT_TRUE(m_lib.isFindGameEnabled());
        EXPECT_EQ(m_sim.totalRequests(), 0);
    }
}

TEST_F(ControllerTest, AnErrorDuringTheWalkRestoresTheWindow)
{
    m_sim.setTitles(
        {title(QStringLiteral("CUSA00111"), QStringLiteral("k"), {QStringLiteral("01.00")})});
    // A marker file cannot be written where a folder stands in its place.
    ASSERT_TRUE(QDir().mkpath(
        m_home.filePath(QStringLiteral("data/game/all/CUSA00111/")
                        + packageName(QStringLiteral("CUSA00111"), QStringLiteral("01.00")))));
    // The event log is reset and its file emptied, so only this run's lines are counted.
    EventLog::resetForTests();
    m_home.writeFile(QStringLiteral("data/log.txt"), QByteArray());

    scan({{QStringLiteral("CUSA00111"), QStringLiteral("01.00")}});

    // Exactly one non-empty message reports the error.
    ASSERT_EQ(m_rec.messages.size(), 1);
    EXPECT_FALSE(m_rec.messages.first().isEmpty());
    // The window is restored after the error: buttons on, window attached, loading hidden, scan no
    // longer running.
    EXPECT_TRUE(m_lib.isFindGameEnabled());
    EXPECT_TRUE(m_lib.isGameInfoEnabled());
    EXPECT_TRUE(m_rec.attached);
    EXPECT_FALSE(m_rec.loadingVisible);
    EXPECT_FALSE(m_lib.isScanRunning());
    const QStringList log = EventLog::lines();
    // The click handler logged its Start once and never its End, so the window was restored even
    // though the handler did not run to the end.
    EXPECT_TRUE(log.filter(QStringLiteral("btnLoadClick")).filter(QStringLiteral("Start")).size()
                == 1)
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("btnLoadClick")).filter(QStringLiteral("End")).isEmpty());
}

namespace {

// Every row's fields and every cache record but its write time, in order.
QStringList snapshot(const Table *table, const QStringList &skip)
{
    QStringList out;
    // A null table gives an empty list, because the loop condition checks it on every pass.
    for (int r = 0; table && r < table->totalRowCount(); ++r) {
        QStringList fields;
        for (int f = 0; f < table->fields().size(); ++f) {
            if (!skip.contains(table->fields().at(f).name))
                fields << table->valueAt(r, f).toString();
        }
        // One joined string per row, so comparing two snapshots compares row order as well as
        // values.
        out << fields.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

// Lookups that end in any order leave the rows, states, counters and the cache
// file as one lookup at a time does.
TEST_F(ControllerTest, LookupsOutOfOrderEqualTheSerialResult)
{
    QVector<catalogsim::Title> titles;
    QVector<QPair<QString, QString>> packages;
    for (int i = 1; i <= 24; ++i) {
        // Codes run from CUSA00701 to CUSA00724: 700 + i padded with zeros to five digits.
        const QString code = QStringLiteral("CUSA%1").arg(700 + i, 5, 10, QLatin1Char('0'));
        // Every fourth title has no key; the last patch is 01.0 followed by i % 9, so i = 9 and i
        // = 18 give 01.00, equal to the first patch.
        catalogsim::Title t = title(code, i % 4 == 0 ? QString() : QStringLiteral("k%1").arg(i),
                                    {QStringLiteral("01.00"), QStringLiteral("01.0%1").arg(i % 9)});
        t.searchable = i % 5 != 0; // some the catalogue does not know
        titles << t;
        // Every third package is at the latest version and the rest are at 01.00, which mixes
        // up-to-date and outdated rows.
        packages.append({code, i % 3 ? QStringLiteral("01.00") : t.latest()});
    }
    m_sim.setTitles(titles);
    for (const auto &p : packages)
        addPackage(p.first, p.first, p.second);
    configureFolder(1, m_packages.path(), QStringLiteral("Action"));

    struct Outcome
    {
        QStringList rows, cache;
        int finished = 0;
        QString count;
    };
    // Clears the in-memory cache, the cache file and the data/game folder so both runs start from
    // the same state, then scans with the given lookup threads and latency jitter.
    auto runWith = [&](int threads, int jitterMs) {
        m_dataModule.createCashGameSite();
        QFile::remove(cashGameFilePath());
        QDir(m_home.filePath(QStringLiteral("data/game"))).removeRecursively();
        m_sim.setLatencyJitterMs(jitterMs);
        m_lib.setLookupThreads(threads);
        m_lib.FindGame();
        EXPECT_TRUE(m_rec.waitForScan());
        Outcome o;
        // Covers are left out of the rows and write times out of the cache, since those are not
        // compared.
        o.rows = snapshot(games(), {QStringLiteral("image")});
        Table file(QStringLiteral("file"), TMyDataModule::cashGameSiteFields());
        EXPECT_TRUE(file.loadFromFile(cashGameFilePath()));
        o.cache = snapshot(&file, {QStringLiteral("dateUpdate")});
        o.finished = m_lib.CountFinishThread();
        o.count = m_rec.counts.last();
        return o;
    };
    // One thread without jitter gives the serial result; eight threads with 40 ms jitter make
    // lookups end out of order.
    const Outcome serial = runWith(1, 0);
    const Outcome parallel = runWith(8, 40);
    EXPECT_EQ(parallel.rows, serial.rows);
    EXPECT_EQ(parallel.cache, serial.cache);
    EXPECT_EQ(parallel.finished, 24);
    EXPECT_EQ(parallel.count, QStringLiteral("Checked 24 of 24 titles"));
    EXPECT_EQ(parallel.count, serial.count);
    // Every title, including the ones the catalogue cannot find, gets a cache record: 24 in all.
    EXPECT_EQ(serial.cache.size(), 24);
    // The simulator never sees more requests at once than the eight lookup threads.
    EXPECT_LE(m_sim.maxConcurrent(), 8);
}

// A 429 or 503 asking to come back later is waited out and asked again, twice
// at most; then the title could not be checked.
TEST_F(ControllerTest, RetryAfterIsHonouredTwice)
{
    m_sim.setTitles({title(QStringLiteral("CUSA00801"), QStringLiteral("k1"),
                           {QStringLiteral("01.00"), QStringLiteral("01.02")})});
    // Local 01.02 equals the catalogue's last patch, so an answered lookup gives state 0.
    addPackage(QStringLiteral("CUSA00801"), QStringLiteral("CUSA00801"), QStringLiteral("01.02"));
    configureFolder(1, m_packages.path(), QString());
    const struct
    {
        int failures;
        int state;
        int searches;
    } cases[] = {{1, 0, 2}, {3, 2, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failures);
        // A fresh cache each case, so the search is not skipped because of the previous case's
        // record.
        m_dataModule.createCashGameSite();
        m_sim.resetCounters();
        m_sim.clearFailures();
        m_sim.injectFailure(PathKind::Search, Failure::RateLimitRetryAfter, c.failures);
        m_lib.FindGame();
        ASSERT_TRUE(m_rec.waitForScan());
        EXPECT_EQ(m_sim.requestCount(PathKind::Search), c.searches);
        const Table *t = row(QStringLiteral("CUSA00801"));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->integer(QStringLiteral("state")), c.state);
    }
}

// Stop ends the run's lookups: no row is left loading and no worker runs.
TEST_F(ControllerTest, StopLeavesNoRowLoading)
{
    QVector<catalogsim::Title> titles = catalogsim::Simulator::generateTitles(30, 900);
    m_sim.setTitles(titles);
    for (const catalogsim::Title &t : titles)
        addPackage(t.code, t.code, QStringLiteral("01.00"));
    configureFolder(1, m_packages.path(), QString());
    // 200 ms per request with only two lookup threads keeps most of the 30 lookups pending when
    // Stop is called.
    m_sim.setLatencyMs(200);
    m_lib.setLookupThreads(2);
    QList<bool> busy;
    // busy collects every busyChanged value, so the run must switch busy exactly once each way.
    QObject::connect(&m_lib, &GameLibrary::busyChanged, [&busy](bool b) { busy << b; });
    m_lib.FindGame();
    ASSERT_TRUE(m_lib.isBusy());
    // Stop ends the walk too: let it meet every package first (a loaded
    // machine may take a while), then let some lookups run.
    QDeadlineTimer walked(10000);
    // Waits up to 10 s until the walk has made a row for every package, because Stop also ends the
    // walk.
    while (games()->recordCount() < titles.size() && !walked.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(games()->recordCount(), titles.size());
    // A 300 ms local event loop lets a few lookups finish before Stop.
    QEventLoop wait;
    QTimer::singleShot(300, &wait, &QEventLoop::quit);
    wait.exec();
    m_lib.Stop();
    ASSERT_TRUE(m_rec.waitForScan(10000));
    EXPECT_EQ(m_lib.runningLookups(), 0);
    EXPECT_FALSE(m_lib.isBusy());
    EXPECT_EQ(busy, (QList<bool> {true, false}));
    int notChecked = 0;
    for (const catalogsim::Title &t : titles) {
        const Table *r = row(t.code);
        ASSERT_NE(r, nullptr);
        // No row may be left loading (state 5) after Stop.
        EXPECT_NE(r->integer(QStringLiteral("state")), 5) << t.code.toStdString();
        notChecked += r->integer(QStringLiteral("state")) == 2 ? 1 : 0;
    }
    // Lookups cut short by Stop end as could not be checked, and with this setup more than 10 of
    // the 30 must.
    EXPECT_GT(notChecked, 10);
    EXPECT_TRUE(m_lib.isFindGameEnabled());
}

// Titles the local layer misses are asked of the record server together; what
// it knows is taken from there, and only the rest reach the catalogue.
TEST_F(ControllerTest, MissesAskTheRecordServerBeforeTheCatalogue)
{
    startRecordServer();
    {
        // Records are inserted as admin and kept inside this block, so the admin object is gone
        // before the scan.
        const auto admin = RecorddChild::asAdmin();
        for (int i = 1; i <= 3; ++i) {
            // Three CGame records, CUSA00951 to CUSA00953, each at version 01.02 with a key, a
            // fresh dateUpdate and orbispatches set.
            TEspoObject insert(QStringLiteral("CGame"));
            insert.SetData(QStringLiteral("code"), ftString, QStringLiteral("CUSA0095%1").arg(i));
            insert.SetData(QStringLiteral("name"), ftString, QStringLiteral("Server %1").arg(i));
            insert.SetData(QStringLiteral("version"), ftString, QStringLiteral("01.02"));
            insert.SetData(QStringLiteral("region"), ftString, QStringLiteral("EUR"));
            insert.SetData(QStringLiteral("key"), ftString, QStringLiteral("k%1").arg(i));
            insert.SetData(QStringLiteral("platform"), ftString, QStringLiteral("PS4"));
            insert.SetData(QStringLiteral("icon"), ftString, QString());
            insert.SetData(QStringLiteral("dateUpdate"), ftString,
                           cashNow().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
            insert.SetData(QStringLiteral("orbispatches"), ftBoolean, true);
            // An empty result from Insert fails the test.
            ASSERT_FALSE(insert.Insert().isEmpty());
        }
    }
    // The catalogue knows only CUSA00960, so the other three can only come from the record server.
    m_sim.setTitles({title(QStringLiteral("CUSA00960"), QStringLiteral("k60"),
                           {QStringLiteral("01.00"), QStringLiteral("01.01")})});
    // Worked reading: 01.02 against the server's 01.02 gives state 0; CUSA00952 at 01.00 gives 1;
    // CUSA00960 at 01.00 against the catalogue's 01.01 gives 1.
    scan({{QStringLiteral("CUSA00951"), QStringLiteral("01.02")},
          {QStringLiteral("CUSA00952"), QStringLiteral("01.00")},
          {QStringLiteral("CUSA00953"), QStringLiteral("01.02")},
          {QStringLiteral("CUSA00960"), QStringLiteral("01.00")}});
    ASSERT_TRUE(m_rec.waitForScan());

    // One search in all, and no request to the simulator names any CUSA0095x code.
    EXPECT_EQ(m_sim.requestCount(PathKind::Search), 1); // CUSA00960 alone
    EXPECT_FALSE(m_sim.requestLog().join(QLatin1Char(' ')).contains(QStringLiteral("CUSA0095")));
    const struct
    {
        const char *code;
        int state;
    } expected[] = {{"CUSA00951", 0}, {"CUSA00952", 1}, {"CUSA00953", 0}, {"CUSA00960", 1}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.code);
        const Table *t = row(QLatin1String(e.code));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->integer(QStringLiteral("state")), e.state);
    }
    // The row's title is the server record's name, not a simulator title.
    EXPECT_EQ(row(QStringLiteral("CUSA00951"))->text(QStringLiteral("title")),
              QStringLiteral("Server 1"));
}
