// varnock-check as a user runs it: a child process with its own application
// folder, the catalogue simulator and a real varnock-recordd.

#include "e2efixture.h"
#include "fakehttp.h"

#include "net/espoobject.h"
#include "packagemaker.h"

#include <nlohmann/json.hpp>

#include "catalogue/coverimage.h"
#include "foundation/savefile.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// exitCode is -1 when the child crashed or was killed, so it never matches the checker's own
// statuses 0 to 3.
struct CheckerRun
{
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// Runs the built varnock-check once and waits for it to end. The child inherits this process's
// environment at the time of the call, so variables set before the call, such as the record server
// address or VARNOCK_HOME, reach it.
CheckerRun runChecker(const QStringList &arguments)
{
    QProcess process;
    process.setProgram(
        QDir(QStringLiteral(VARNOCK_BIN_DIR)).filePath(QStringLiteral("varnock-check")));
    process.setArguments(arguments);
    process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    process.start();
    CheckerRun run;
    // After 120 s the child is killed and the test fails, but whatever output it produced is still
    // read and returned.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "varnock-check did not end";
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// With exceptions off, bad text yields a discarded value instead of throwing. The caller's next
// check on it then fails, not the whole binary.
nlohmann::ordered_json parseJson(const QByteArray &text)
{
    auto json = nlohmann::ordered_json::parse(text.constData(), text.constData() + text.size(),
                                              nullptr, false);
    EXPECT_FALSE(json.is_discarded()) << "stdout is not JSON:\n" << text.toStdString();
    return json;
}

// Returns a pointer into rows, valid only while rows lives. A row without a code member reads as
// an empty string and never matches.
const nlohmann::ordered_json *findCode(const nlohmann::ordered_json &rows, const char *code)
{
    for (const auto &row : rows) {
        if (row.value("code", std::string()) == code)
            return &row;
    }
    ADD_FAILURE() << "no row " << code;
    return nullptr;
}

// Same text form as the record server's dateUpdate members, so inserted dates compare with the
// cache's.
QString serverTime(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// A tmpfs of a few hundred KiB mounted on a fresh folder for the life of the
// object: a real full disk, or a real read-only folder. Mounting needs root
// (CI runs as root here); elsewhere mounted() is false and why() says why.
class TinyDisk
{
public:
    // Every early return leaves m_mounted false and m_why set, so callers can skip the test with
    // the reason.
    explicit TinyDisk(int kib, bool readOnly = false)
    {
        if (!m_dir.isValid()) {
            m_why = QStringLiteral("no temporary folder");
            return;
        }
#ifdef Q_OS_UNIX
        if (::geteuid() != 0) {
            m_why = QStringLiteral("mounting a tmpfs needs root");
            return;
        }
#endif
        // For example, TinyDisk(512) mounts with size=512k,mode=0755, and TinyDisk(64, true)
        // mounts with size=64k,mode=0755,ro.
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=%1k,mode=0755%2")
                         .arg(kib)
                         .arg(readOnly ? QStringLiteral(",ro") : QString()),
                     QStringLiteral("tmpfs"), m_dir.path()});
        // A timeout, a crash or a nonzero exit all count as refusal; mount's stderr becomes the
        // reason.
        if (!mount.waitForFinished(20000) || mount.exitStatus() != QProcess::NormalExit
            || mount.exitCode() != 0) {
            m_why = QStringLiteral("mount refused: ")
                + QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
            return;
        }
        m_mounted = true;
    }
    // The destructor body runs before m_dir is destroyed, so the folder is unmounted before
    // QTemporaryDir removes it. The -l option detaches it even if files are still open.
    ~TinyDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.path()});
    }
    // A copy would unmount the same folder a second time.
    TinyDisk(const TinyDisk &) = delete;
    TinyDisk &operator=(const TinyDisk &) = delete;

    bool mounted() const
    {
        return m_mounted;
    }
    std::string why() const
    {
        return m_why.toStdString();
    }
    QString path() const
    {
        return m_dir.path();
    }

    // Fills the disk to its last byte with one file; empty() frees it again.
    void fill() const
    {
        QFile filler(QDir(path()).filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray chunk(4096, 'x');
        while (filler.write(chunk) == chunk.size()) { }
        const QByteArray byte(1, 'x');
        while (filler.write(byte) == 1) { }
    }
    void empty() const
    {
        QFile::remove(QDir(path()).filePath(QStringLiteral("filler")));
    }

private:
    // The mount point. It is removed with the object, after the destructor has unmounted it.
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_why;
};

// Files of an application folder, with their bytes, by relative path.
QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        files.insert(QDir(folder).relativeFilePath(path),
                     f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

// -1 means the cache file is missing or could not be loaded, which keeps it apart from a file with
// zero rows.
int cashRows()
{
    Table file(QStringLiteral("file"), TMyDataModule::cashGameSiteFields());
    return file.loadFromFile(cashGameFilePath()) ? file.totalRowCount() : -1;
}

} // namespace

// Fixture for the checker tests: helpers that start the record server with its clock, put CGame
// records straight onto that server, and read back one field of a record.
class CheckerTest : public EndToEndTest
{
protected:
    // The record server and its clock: the cache's dates are on the server's
    // date, so the records made here must be too.
    void startRecordServerAndClock()
    {
        // SetUp cleared the server time text. A non-empty text afterwards shows that the clock was
        // read from the record server.
        startRecordServer();
        GetCurrentDate(QStringLiteral("/"));
        TGetTimeThread::waitForAll(10000);
        ASSERT_FALSE(ServerTimeText().isEmpty());
    }

    // A CGame record on the record server.
    static void insertServerGame(const QString &code, const QString &key, const QString &version,
                                 const QDateTime &dateUpdate)
    {
        // The admin value from asAdmin is kept alive across the insert below.
        const auto admin = RecorddChild::asAdmin();
        TEspoObject insert(QStringLiteral("CGame"));
        insert.SetData(QStringLiteral("code"), ftString, code);
        insert.SetData(QStringLiteral("name"), ftString, QStringLiteral("Server ") + code);
        insert.SetData(QStringLiteral("version"), ftString, version);
        insert.SetData(QStringLiteral("region"), ftString, QStringLiteral("EUR"));
        insert.SetData(QStringLiteral("key"), ftString, key);
        insert.SetData(QStringLiteral("platform"), ftString, QStringLiteral("PS4"));
        insert.SetData(QStringLiteral("icon"), ftString, QString());
        // The caller's dateUpdate decides whether the cache treats this record as fresh or stale.
        insert.SetData(QStringLiteral("dateUpdate"), ftString, serverTime(dateUpdate));
        insert.SetData(QStringLiteral("orbispatches"), ftBoolean, true);
        // Insert returns the new record's id, and an empty id means the insert failed.
        ASSERT_FALSE(insert.Insert().isEmpty()) << "insert " << code.toStdString();
    }

    // The server's record of a title: the member `field`, or "<none>".
    static QString serverField(const QString &code, const char *field)
    {
        TEspoObject query(QStringLiteral("CGame"));
        query.AddWhere(QStringLiteral("code"), QStringLiteral("equals"), code);
        if (!query.Filter() || !query.GetData() || query.GetData()->empty())
            return QStringLiteral("<none>");
        return GetJsonText(query.GetData()->front(), QLatin1String(field));
    }
};

TEST_F(CheckerTest, UsageAndErrors)
{
    // text is looked for on stdout when exitCode is 0, and on stderr otherwise.
    struct Case
    {
        QStringList arguments;
        int exitCode;
        const char *text; // expected on stdout for status 0, else on stderr
    };
    const Case cases[] = {
        {{QStringLiteral("--help")},
         0,
         "Usage: varnock-check [--json | --csv] [--sync] [--no-progress]"},
        {{QStringLiteral("--version")}, 0, "varnock-check " VARNOCK_VERSION},
        {{QStringLiteral("--bogus")}, 2, "unknown option '--bogus'"},
        {{QStringLiteral("--max-age")}, 2, "--max-age needs a number"},
        {{QStringLiteral("--max-age"), QStringLiteral("-1")}, 2, "--max-age wants a whole number"},
        {{QStringLiteral("--max-age=soon")}, 2, "not 'soon'"},
        {{QStringLiteral("a"), QStringLiteral("b")}, 2, "one FOLDER at most"},
        {{QStringLiteral("--csv"), QStringLiteral("--json")}, 2, "cannot be used together"},
        {{m_packages.filePath(QStringLiteral("missing"))}, 2, "folder not found"},
        {{}, 2, "No game folder is configured"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const CheckerRun run = runChecker(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        const QString where = c.exitCode == 0 ? QString::fromUtf8(run.out) : run.err;
        EXPECT_TRUE(where.contains(QString::fromUtf8(c.text))) << where.toStdString();
        // A failing run must write its message on stderr only, so a script reading stdout never
        // takes an error for output.
        if (c.exitCode != 0) {
            EXPECT_TRUE(run.out.isEmpty()) << "errors stay off stdout";
        }
    }
    // No case gets as far as asking the catalogue.
    EXPECT_EQ(m_sim.totalRequests(), 0);
}

TEST_F(CheckerTest, ChecksTheConfiguredFoldersAgainstTheCatalogueAndTheRecordServer)
{
    // insertServerGame dates its record with cashNow(), which needs the server's clock to have
    // been read first.
    startRecordServerAndClock();
    m_sim.setTitles({title(QStringLiteral("CUSA00201"), QStringLiteral("k201"),
                           {QStringLiteral("01.00"), QStringLiteral("01.04")}),
                     title(QStringLiteral("CUSA00202"), QStringLiteral("k202"),
                           {QStringLiteral("01.00"), QStringLiteral("01.02")})});
    // A title another installation looked up already.
    insertServerGame(QStringLiteral("CUSA00203"), QStringLiteral("k203"), QStringLiteral("01.01"),
                     cashNow());
    addPackage(QStringLiteral("action/one"), QStringLiteral("CUSA00201"), QStringLiteral("01.04"));
    addPackage(QStringLiteral("action/two"), QStringLiteral("CUSA00202"), QStringLiteral("01.00"));
    addPackage(QStringLiteral("rpg"), QStringLiteral("CUSA00203"), QStringLiteral("01.01"));
    // CUSA00204 is unknown to the simulator, and x.pkg has no title ID, so the run expects four
    // rows and not five.
    addPackage(QStringLiteral("rpg"), QStringLiteral("CUSA00204"), QStringLiteral("01.00"));
    QFile(m_packages.filePath(QStringLiteral("rpg/x.pkg"))).open(QIODevice::WriteOnly);
    configureFolder(1, m_packages.filePath(QStringLiteral("action")), QStringLiteral("Action"));
    configureFolder(2, m_packages.filePath(QStringLiteral("rpg")), QStringLiteral("RPG"));

    const CheckerRun run = runChecker({QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // stderr is a pipe here, not a terminal, so no progress line rewritten with carriage returns
    // may appear.
    EXPECT_FALSE(run.err.contains(QLatin1Char('\r'))) << "no progress when stderr is no terminal";
    const auto rows = parseJson(run.out);
    ASSERT_TRUE(rows.is_array());
    ASSERT_EQ(rows.size(), 4u);

    // Members and their order, then the rows in table order.
    std::vector<std::string> members;
    // ordered_json keeps members in the order the checker wrote them, so this compares the
    // output's column order.
    for (auto it = rows[0].begin(); it != rows[0].end(); ++it)
        members.push_back(it.key());
    EXPECT_EQ(members,
              (std::vector<std::string> {"code", "title", "region", "category", "platform",
                                         "localVersion", "lastPatch", "state", "stateText",
                                         "status", "found", "error", "path", "files"}));
    const char *order[] = {"CUSA00201", "CUSA00202", "CUSA00203", "CUSA00204"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(rows[i]["code"], order[i]);

    struct Expect
    {
        const char *code, *title, *category, *lastPatch;
        int state;
        const char *stateText;
        const char *status;
        bool found;
    };
    // 00201 holds the latest version, 01.04, so it is state 0. 00202 holds 01.00 against 01.02, so
    // it is state 1. 00204 is unknown, so it is state 4, with the folder name "rpg" as its title
    // and its own version as lastPatch.
    const Expect expected[] = {
        {"CUSA00201", "Game CUSA00201", "Action", "01.04", 0, "Update", "up-to-date", true},
        {"CUSA00202", "Game CUSA00202", "Action", "01.02", 1, "No Update", "patch-available", true},
        {"CUSA00203", "Server CUSA00203", "RPG", "01.01", 0, "Update", "up-to-date", true},
        {"CUSA00204", "rpg", "RPG", "01.00", 4, "Error", "not-in-catalogue", false},
    };
    for (const Expect &e : expected) {
        SCOPED_TRACE(e.code);
        const auto *r = findCode(rows, e.code);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ((*r)["title"], e.title);
        EXPECT_EQ((*r)["category"], e.category);
        EXPECT_EQ((*r)["platform"], "PS4");
        EXPECT_EQ((*r)["lastPatch"], e.lastPatch);
        EXPECT_EQ((*r)["state"], e.state);
        EXPECT_EQ((*r)["stateText"], e.stateText);
        EXPECT_EQ((*r)["status"], e.status);
        EXPECT_EQ((*r)["found"], e.found);
        EXPECT_EQ((*r)["error"], false);
        EXPECT_TRUE(QFileInfo(QString::fromStdString((*r)["path"].get<std::string>())).isDir());
    }
    // New titles reached the server; the cached one was not searched.
    EXPECT_EQ(serverField(QStringLiteral("CUSA00202"), "version"), QStringLiteral("01.02"));
    EXPECT_EQ(serverField(QStringLiteral("CUSA00202"), "key"), QStringLiteral("k202"));
    // The request log never names CUSA00203, so that title came from the record server without any
    // catalogue search.
    EXPECT_FALSE(m_sim.requestLog().join(QLatin1Char('\n')).contains(QStringLiteral("CUSA00203")));

    // The CSV holds the same rows, in the same order, as the JSON.
    const CheckerRun csv = runChecker({QStringLiteral("--csv")});
    ASSERT_EQ(csv.exitCode, 0);
    EXPECT_TRUE(csv.out.startsWith("code,title,region,category,platform,localVersion,lastPatch,"
                                   "state,stateText,status,found,error,path,findings\r\n"))
        << csv.out.toStdString();
    const QStringList csvLines = QString::fromUtf8(csv.out).split(QStringLiteral("\r\n"));
    // Splitting on CRLF leaves an empty piece after the final line end: one header, plus four
    // rows, plus that piece.
    ASSERT_EQ(csvLines.size(), 6); // header, four rows, the empty text after the last line end
    for (size_t i = 0; i < 4; ++i) {
        // A plain comma split. Any comma inside a cell would change the count of 14 and fail the
        // test.
        const QStringList cells = csvLines[int(i) + 1].split(QLatin1Char(','));
        ASSERT_EQ(cells.size(), 14) << csvLines[int(i) + 1].toStdString();
        EXPECT_EQ(cells[0].toStdString(), rows[i]["code"].get<std::string>());
        EXPECT_EQ(cells[8].toStdString(), rows[i]["stateText"].get<std::string>());
        EXPECT_EQ(cells[9].toStdString(), rows[i]["status"].get<std::string>());
        EXPECT_EQ(cells[12].toStdString(), rows[i]["path"].get<std::string>());
        // A title the catalogue does not know has no latest version to show.
        EXPECT_EQ(cells[6],
                  rows[i]["state"] == 4
                      ? QStringLiteral("\u2014")
                      : QString::fromStdString(rows[i]["lastPatch"].get<std::string>()));
    }

    // The readable table holds the same rows.
    const CheckerRun table = runChecker({QStringLiteral("--no-progress")});
    ASSERT_EQ(table.exitCode, 0);
    const QString text = QString::fromUtf8(table.out);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Code"))) << text.toStdString();
    for (const char *code : order)
        EXPECT_TRUE(text.contains(QLatin1String(code)));
    // People read the window's words; stateText stays as stored in JSON and CSV.
    EXPECT_TRUE(text.contains(QStringLiteral("4 games: 2 up to date, 1 patch available, "
                                             "0 could not check, 1 not in the catalogue")))
        << text.toStdString();
    for (const char *word : {"Up to date", "Patch available", "Not in the catalogue"})
        EXPECT_TRUE(text.contains(QLatin1String(word))) << word;
    for (const char *stored : {"No Update", "Update (", "warning", "not found"})
        EXPECT_FALSE(text.contains(QLatin1String(stored))) << stored;
    const QString unknownLine
        = text.split(QLatin1Char('\n')).filter(QStringLiteral("CUSA00204")).value(0);
    // The unknown title's line shows its local 01.00 and then an em dash where the latest version
    // would be.
    EXPECT_TRUE(unknownLine.contains(QStringLiteral("01.00  \u2014  "))) << text.toStdString();
    // A package without a title ID makes no row but is told, in both forms.
    const QString stray
        = QDir::toNativeSeparators(m_packages.filePath(QStringLiteral("rpg/x.pkg")));
    // The stray package is reported on the stderr of the JSON run and in the table text.
    for (const QString &told : {run.err, text}) {
        EXPECT_TRUE(told.contains(QStringLiteral("1 file not recognised"))) << told.toStdString();
        EXPECT_TRUE(told.contains(stray)) << told.toStdString();
    }
}

TEST_F(CheckerTest, SyncResultsReachTheRecordServer)
{
    // No clock is read here: the first run writes every record itself, so no pre-dated record
    // needs the server's date.
    startRecordServer();
    m_sim.setTitles(
        {title(QStringLiteral("CUSA00301"), QStringLiteral("k301"),
               {QStringLiteral("01.00"), QStringLiteral("01.03")}),
         title(QStringLiteral("CUSA00302"), QStringLiteral("k302"), {QStringLiteral("01.00")})});
    addPackage(QStringLiteral("a"), QStringLiteral("CUSA00301"), QStringLiteral("01.00"));
    addPackage(QStringLiteral("b"), QStringLiteral("CUSA00302"), QStringLiteral("01.00"));
    configureFolder(1, m_packages.path(), QStringLiteral("All"));
    ASSERT_EQ(runChecker({QStringLiteral("--json")}).exitCode, 0);
    ASSERT_EQ(serverField(QStringLiteral("CUSA00301"), "version"), QStringLiteral("01.03"));

    // A patch appears; the cache still holds 01.03 (fresh), --sync asks the catalogue.
    m_sim.upsertTitle(
        title(QStringLiteral("CUSA00301"), QStringLiteral("k301"),
              {QStringLiteral("01.00"), QStringLiteral("01.03"), QStringLiteral("01.04")}));
    m_sim.resetCounters();
    const CheckerRun run = runChecker({QStringLiteral("--json"), QStringLiteral("--sync")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto rows = parseJson(run.out);
    const auto *r = findCode(rows, "CUSA00301");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ((*r)["lastPatch"], "01.04");
    EXPECT_EQ((*r)["state"], 1);
    // CUSA00302 has only 01.00 and is up to date, so just CUSA00301 gets a patch list request.
    EXPECT_EQ(m_sim.requestCount(PathKind::PatchList), 1) << "only the outdated title is synced";
    EXPECT_EQ(serverField(QStringLiteral("CUSA00301"), "version"), QStringLiteral("01.04"));

    // A failed sync is a warning and changes nothing on the server.
    m_sim.injectFailure(PathKind::TitlePage, Failure::ServerError, -1);
    const CheckerRun failed = runChecker({QStringLiteral("--json"), QStringLiteral("--sync")});
    ASSERT_EQ(failed.exitCode, 0);
    EXPECT_EQ((*findCode(parseJson(failed.out), "CUSA00301"))["state"], 2);
    EXPECT_EQ(serverField(QStringLiteral("CUSA00301"), "version"), QStringLiteral("01.04"));
}

TEST_F(CheckerTest, HandedOverFolder)
{
    m_sim.setTitles({title(QStringLiteral("CUSA00401"), QStringLiteral("k401"),
                           {QStringLiteral("01.00"), QStringLiteral("01.02")}),
                     title(QStringLiteral("CUSA00402"), QStringLiteral("k402"),
                           {QStringLiteral("01.00"), QStringLiteral("01.05")})});
    // The configured folder holds CUSA00402, but a handed folder replaces the configured ones, so
    // "one" gives a single row.
    configureFolder(1, m_packages.filePath(QStringLiteral("configured")), QStringLiteral("Cfg"));
    addPackage(QStringLiteral("configured"), QStringLiteral("CUSA00402"), QStringLiteral("01.00"));
    struct Case
    {
        const char *folder;
        int rows;
        int patchLists; // Check Update only for several packages
    };
    addPackage(QStringLiteral("one"), QStringLiteral("CUSA00401"), QStringLiteral("01.00"));
    addPackage(QStringLiteral("several/x"), QStringLiteral("CUSA00401"), QStringLiteral("01.00"));
    addPackage(QStringLiteral("several/y"), QStringLiteral("CUSA00402"), QStringLiteral("01.00"));
    // "one" holds one package and gets no sync; "several/" holds two packages, so Check Update
    // adds two patch lists.
    const Case cases[] = {{"one", 1, 0}, {"several/", 2, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        m_sim.resetCounters();
        const CheckerRun run = runChecker({QStringLiteral("--json"), QStringLiteral("--sync"),
                                           m_packages.filePath(QLatin1String(c.folder))});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const auto rows = parseJson(run.out);
        ASSERT_EQ(int(rows.size()), c.rows);
        for (const auto &r : rows) {
            // A handed folder has no configured category, and every package is at 01.00, older
            // than its title's latest, which gives state 1.
            EXPECT_EQ(r["category"], "");
            EXPECT_EQ(r["state"], 1);
            EXPECT_NE(r["lastPatch"], "");
        }
        // Only the fresh lookups' patch lists, plus the syncs of Check Update.
        const int lookups = m_sim.requestCount(PathKind::Search);
        // Each fresh lookup fetches one patch list, and the syncs add c.patchLists on top.
        EXPECT_EQ(m_sim.requestCount(PathKind::PatchList), lookups + c.patchLists);
    }
}

TEST_F(CheckerTest, DamagedCacheFileEndsTheRunWithItsMessage)
{
    // A cache file that is not a table: the run must stop before asking anyone, and the file must
    // be removed.
    ASSERT_TRUE(m_home.writeFile(QStringLiteral("data/game/cashGame.dat"), "not a table file"));
    addPackage(QString(), QStringLiteral("CUSA00501"), QStringLiteral("01.00"));

    const CheckerRun run = runChecker({QStringLiteral("--json"), m_packages.path()});

    EXPECT_EQ(run.exitCode, 1);
    // Told in English outside a Persian locale: the window's English words.
    EXPECT_TRUE(run.err.contains(QStringLiteral("Please start Varnock again.")))
        << run.err.toStdString();
    // No character of the Arabic-script block U+0600 to U+06FF may appear, which shows the English
    // text was used.
    EXPECT_FALSE(run.err.contains(QRegularExpression(QStringLiteral("[\\x{0600}-\\x{06FF}]"))))
        << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_home.filePath(QStringLiteral("data/game/cashGame.dat"))));
    EXPECT_EQ(m_sim.totalRequests(), 0);
    // The next run starts without the file.
    EXPECT_EQ(runChecker({QStringLiteral("--json"), m_packages.path()}).exitCode, 0);
}

TEST_F(CheckerTest, StaleRecordsAreRefreshedOnceAndWrittenBack)
{
    startRecordServerAndClock();
    m_sim.setTitles(
        {title(QStringLiteral("CUSA00601"), QStringLiteral("k601"),
               {QStringLiteral("01.00"), QStringLiteral("01.04"), QStringLiteral("01.05")}),
         title(QStringLiteral("CUSA00602"), QStringLiteral("k602"),
               {QStringLiteral("01.00"), QStringLiteral("01.04"), QStringLiteral("01.07")})});
    // Two days old, so the cache treats it as stale; the CUSA00602 record, 600 s old, is still
    // fresh.
    insertServerGame(QStringLiteral("CUSA00601"), QStringLiteral("k601"), QStringLiteral("01.04"),
                     cashNow().addDays(-2)); // stale
    insertServerGame(QStringLiteral("CUSA00602"), QStringLiteral("k602"), QStringLiteral("01.04"),
                     cashNow().addSecs(-600)); // fresh
    addPackage(QStringLiteral("a"), QStringLiteral("CUSA00601"), QStringLiteral("01.04"));
    addPackage(QStringLiteral("b"), QStringLiteral("CUSA00602"), QStringLiteral("01.04"));
    configureFolder(1, m_packages.path(), QStringLiteral("Games"));

    struct Step
    {
        QStringList extra;
        int patchLists;
        const char *state601, *state602;
    };
    // Run 1 refreshes 00601 only, to 01.05, so it shows "No Update". Run 2 finds both fresh and
    // makes no request. Run 3, with --max-age 0, refreshes both, so 00602 learns 01.07.
    const Step steps[] = {
        {{}, 1, "No Update", "Update"}, // the stale one is asked again, the fresh one is not
        {{}, 0, "No Update", "Update"}, // written back: fresh now
        {{QStringLiteral("--max-age"), QStringLiteral("0")}, 2, "No Update", "No Update"},
    };
    int n = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(++n);
        m_sim.resetCounters();
        const CheckerRun run = runChecker(QStringList({QStringLiteral("--json")}) + s.extra);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const auto rows = parseJson(run.out);
        EXPECT_EQ(m_sim.requestCount(PathKind::PatchList), s.patchLists);
        // All requests are patch lists. The records hold the keys, so no search or title page is
        // asked for.
        EXPECT_EQ(m_sim.totalRequests(), s.patchLists)
            << m_sim.requestLog().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ((*findCode(rows, "CUSA00601"))["stateText"], s.state601);
        EXPECT_EQ((*findCode(rows, "CUSA00602"))["stateText"], s.state602);
    }
    EXPECT_EQ(serverField(QStringLiteral("CUSA00601"), "version"), QStringLiteral("01.05"));
    EXPECT_EQ(serverField(QStringLiteral("CUSA00602"), "version"), QStringLiteral("01.07"));
    // The refresh writes the new version back and keeps the key.
    EXPECT_EQ(serverField(QStringLiteral("CUSA00601"), "key"), QStringLiteral("k601"));
}

// Answers nested far deeper than any real one (the JSON text of a hundred
// thousand open arrays): whichever peer sends one, the run ends normally and
// the row says what could be known.
TEST_F(CheckerTest, DeeplyNestedAnswersOfAnyPeer)
{
    const int depth = 100000;
    // 200000 bytes: a hundred thousand brackets opening, then as many closing.
    const QByteArray deep = QByteArray(depth, '[') + QByteArray(depth, ']');
    struct Case
    {
        const char *peer;
        const char *code;
        QByteArray search, patchList, recordServer; // empty: a well-behaved answer
        const char *stateText;
    };
    const Case cases[] = {
        {"catalogue search",
         "CUSA00701",
         R"({"success":true,"results":)" + deep + "}",
         {},
         {},
         "Warning"},
        {"patch list", "CUSA00702", {}, R"({"patches":)" + deep + "}", {}, "Warning"},
        // The catalogue still answers: the title is checked without the shared cache.
        {"record server", "CUSA00703", {}, {}, R"({"total":1,"list":)" + deep + "}", "No Update"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.peer);
        const QString code = QLatin1String(c.code);
        // Each case has its own title code, so answers planted for one case never reach another.
        catalogsim::Title t = title(code, QStringLiteral("k700"),
                                    {QStringLiteral("01.00"), QStringLiteral("01.02")});
        t.patchList = c.patchList;
        m_sim.setTitles({t});
        if (!c.search.isEmpty())
            m_sim.setSearchAnswer(code, c.search);
        // Replaces the record server with a stub that answers "{}" to every request unless the
        // case plants the deep answer.
        FakeHttpServer record;
        record.setDefault([&c](const FakeHttpServer::Request &) {
            return FakeHttpServer::Reply::json(c.recordServer.isEmpty() ? QByteArray("{}")
                                                                        : c.recordServer);
        });
        ScopedEnv recordServer("VARNOCK_RECORD_SERVER", record.url());
        // Each package goes in a subfolder named after its code, and only that folder is handed
        // in, so every run has one row.
        const QString folder = addPackage(code, code, QStringLiteral("01.00"));

        const CheckerRun run = runChecker({QStringLiteral("--json"), folder});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // Without a normal exit there is no JSON to parse, and parsing would only add misleading
        // failures.
        if (run.exitCode != 0)
            continue;
        const auto rows = parseJson(run.out);
        ASSERT_EQ(rows.size(), 1u);
        // In the record server case the catalogue still answers 01.02 against local 01.00, so the
        // row reads "No Update".
        EXPECT_EQ(rows[0]["stateText"], c.stateText);
    }
}

// Every output tells the title's package files: the JSON row lists them with
// what their headers say, the CSV has their findings, the table ends with them.
TEST_F(CheckerTest, PackageFilesAndFindingsInEveryOutput)
{
    m_sim.setTitles({title(QStringLiteral("CUSA00601"), QStringLiteral("k601"),
                           {QStringLiteral("01.00"), QStringLiteral("01.05")})});
    // All four packages share the content ID of CUSA00601 and are 3 MiB each (3145728 bytes).
    auto write = [this](const QString &name, const char *category, const char *version) {
        PackageMaker m;
        m.contentId = "EP0001-CUSA00601_00-SOMEGAME00000001";
        m.category = category;
        m.appVersion = version;
        m.size = 3 << 20;
        ASSERT_TRUE(m.write(m_packages.filePath(name)));
    };
    // The names lie about the ID and say nothing of the versions.
    write(QStringLiteral("EP0001-CUSA99999_00-LIE0000000000000-A0900-V0100.pkg"), "gd", "01.00");
    write(QStringLiteral("a patch.pkg"), "gp", "01.02");
    write(QStringLiteral("b patch.pkg"), "gp", "01.05");
    write(QStringLiteral("c copy.pkg"), "gp", "01.05");

    const CheckerRun run = runChecker({QStringLiteral("--json"), m_packages.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto rows = parseJson(run.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["code"], "CUSA00601");
    EXPECT_EQ(rows[0]["localVersion"], "01.05");
    const auto &files = rows[0]["files"];
    ASSERT_EQ(files.size(), 4u);
    const auto &first = files[0];
    EXPECT_EQ(
        first["path"],
        QDir::toNativeSeparators(m_packages.filePath(QStringLiteral("a patch.pkg"))).toStdString());
    EXPECT_EQ(first["kind"], "patch");
    EXPECT_EQ(first["version"], "01.02");
    EXPECT_EQ(first["contentId"], "EP0001-CUSA00601_00-SOMEGAME00000001");
    EXPECT_EQ(first["source"], "header");
    EXPECT_EQ(first["bytes"], 3 << 20);
    // "a patch" at 01.02 is older than the 01.05 patches; "c copy" repeats "b patch", so one file
    // is superseded and one is a duplicate.
    EXPECT_EQ(first["findings"], nlohmann::ordered_json::array({"superseded"}));
    EXPECT_EQ(files[1]["findings"], nlohmann::ordered_json::array());
    EXPECT_EQ(files[2]["findings"], nlohmann::ordered_json::array({"duplicate"}));
    EXPECT_EQ(files[3]["kind"], "game");

    const CheckerRun csv = runChecker({QStringLiteral("--csv"), m_packages.path()});
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    const QList<QByteArray> lines = csv.out.split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].trimmed().endsWith(",findings")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].trimmed().endsWith(",duplicate superseded")) << lines[1].toStdString();

    const CheckerRun table = runChecker({QStringLiteral("--no-progress"), m_packages.path()});
    ASSERT_EQ(table.exitCode, 0) << table.err.toStdString();
    const QString text = QString::fromUtf8(table.out);
    // Two older copies of 3 MiB each give 6.0 MiB.
    EXPECT_TRUE(text.contains(QStringLiteral("Findings: 1 duplicate, 1 superseded; 2 older copies, "
                                             "6.0 MiB")))
        << text.toStdString();
}

// A full disk under the data folder: the run still prints its whole table,
// every file saved before stays as it was (no empty settings, cache or
// cover), no temporary file is left, stderr says why and the exit is 3. Once
// there is room again, the next run saves what was lost.
TEST_F(CheckerTest, FullDiskKeepsEveryOldFileAndSaysSo)
{
    TinyDisk disk(512);
    if (!disk.mounted())
        GTEST_SKIP() << "no tiny disk: " << disk.why();
    // The application folder is moved onto the tiny disk, so every save the child makes lands
    // there.
    ScopedEnv home("VARNOCK_HOME", disk.path());
    m_sim.setTitles({title(QStringLiteral("CUSA00601"), QStringLiteral("k601"),
                           {QStringLiteral("01.00"), QStringLiteral("01.02")}),
                     title(QStringLiteral("CUSA00602"), QStringLiteral("k602"),
                           {QStringLiteral("01.00"), QStringLiteral("01.03")})});
    configureFolder(1, m_packages.path(), QStringLiteral("Action"));
    addPackage(QString(), QStringLiteral("CUSA00601"), QStringLiteral("01.00"));
    // With room on the disk this run saves the settings, the cache row and the cover, which become
    // the baseline.
    const CheckerRun first = runChecker({QStringLiteral("--json")});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    const QMap<QString, QByteArray> before = filesBelow(disk.path() + QStringLiteral("/data"));
    ASSERT_TRUE(before.contains(QStringLiteral("setting.ini")));
    ASSERT_TRUE(before.contains(QStringLiteral("game/cashGame.dat")));
    ASSERT_TRUE(before.contains(QStringLiteral("game/CUSA00601.png")));

    // A new title: a cache row, a cover and a read-once entry to save.
    addPackage(QString(), QStringLiteral("CUSA00602"), QStringLiteral("01.00"));
    // The disk is filled only now, so the second title's cache row, cover and entry have nowhere
    // to go.
    disk.fill();
    const CheckerRun full = runChecker({QStringLiteral("--json")});
    EXPECT_EQ(full.exitCode, 3) << full.err.toStdString();
    EXPECT_EQ(parseJson(full.out).size(), 2u) << "the table is whole";
    EXPECT_TRUE(full.err.contains(QStringLiteral("the disk is full"))) << full.err.toStdString();
    QMap<QString, QByteArray> after = filesBelow(disk.path() + QStringLiteral("/data"));
    // The log may change between runs, so it is left out of both sides of the comparison.
    after.remove(QStringLiteral("log.txt"));
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.key() != QLatin1String("log.txt")) {
            EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
        }
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        // A file that did not exist before may appear only empty, and it may never be an empty
        // cover.
        EXPECT_TRUE(before.contains(it.key()) || it.value().isEmpty())
            << "new non-empty file " << it.key().toStdString();
        EXPECT_FALSE(it.key().endsWith(QLatin1String(".png")) && it.value().isEmpty())
            << "empty cover " << it.key().toStdString();
    }

    // The settings too: a save on the full disk fails and keeps the file.
    EXPECT_FALSE(WriteSettingString(SettingKeys::path(2), QStringLiteral("/more/games")));
    EXPECT_EQ(
        filesBelow(disk.path() + QStringLiteral("/data")).value(QStringLiteral("setting.ini")),
        before.value(QStringLiteral("setting.ini")));

    // Once the filler is removed, the next run saves what was lost: a usable cover and both cache
    // rows.
    disk.empty();
    const CheckerRun freed = runChecker({QStringLiteral("--json")});
    EXPECT_EQ(freed.exitCode, 0) << freed.err.toStdString();
    EXPECT_TRUE(isCoverUsable(coverFilePath(QStringLiteral("CUSA00602"))));
    EXPECT_EQ(cashRows(), 2);
}

// A fresh data folder that cannot be written (read-only): the check still
// looks every title up and prints it, says once why nothing is kept, and
// exits 3 so that a script does not take the run for a clean one.
TEST_F(CheckerTest, ReadOnlyFreshDataFolderStillChecks)
{
    // 64 KiB, mounted read-only, so the fresh application folder cannot be created.
    TinyDisk disk(64, true);
    if (!disk.mounted())
        GTEST_SKIP() << "no read-only disk: " << disk.why();
    ScopedEnv home("VARNOCK_HOME", disk.path());
    m_sim.setTitles({title(QStringLiteral("CUSA00701"), QStringLiteral("k701"),
                           {QStringLiteral("01.00"), QStringLiteral("01.02")})});
    addPackage(QStringLiteral("ro"), QStringLiteral("CUSA00701"), QStringLiteral("01.00"));

    const CheckerRun run
        = runChecker({QStringLiteral("--json"), m_packages.filePath(QStringLiteral("ro"))});
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    const auto rows = parseJson(run.out);
    ASSERT_EQ(rows.size(), 1u) << run.err.toStdString();
    EXPECT_EQ(rows[0]["lastPatch"], "01.02");
    // The reason must be told exactly once, not once per failed save.
    EXPECT_EQ(run.err.count(QStringLiteral("cannot be written")), 1) << run.err.toStdString();
    // Nothing at all was written below the disk.
    EXPECT_TRUE(filesBelow(disk.path()).isEmpty());
}

// The catalogue's answers reach cashGame.dat while the run goes on: a run
// killed half-way (kill -9) keeps what it learnt, and the next run asks the
// catalogue only for the rest.
TEST_F(CheckerTest, KilledRunKeepsItsLookups)
{
    constexpr int kTitles = 80;
    QVector<catalogsim::Title> titles;
    for (int i = 0; i < kTitles; ++i) {
        const QString code = QStringLiteral("CUSA%1").arg(10000 + i);
        catalogsim::Title t = title(code, QStringLiteral("k") + code,
                                    {QStringLiteral("01.00"), QStringLiteral("01.01")});
        // Covers are turned off for every title in this test.
        t.cover = CoverKind::None;
        titles.append(t);
        addPackage(QStringLiteral("many"), code, QStringLiteral("01.00"));
    }
    m_sim.setTitles(titles);
    // 150 ms per answer keeps the run going long enough for the test to catch a partly written
    // cache file.
    m_sim.setLatencyMs(150);
    configureFolder(1, m_packages.filePath(QStringLiteral("many")), QStringLiteral("Many"));

    QProcess checker;
    checker.setProgram(
        QDir(QStringLiteral(VARNOCK_BIN_DIR)).filePath(QStringLiteral("varnock-check")));
    checker.setArguments({QStringLiteral("--json"), QStringLiteral("--no-progress")});
    checker.start();
    ASSERT_TRUE(checker.waitForStarted());
    // Killed as soon as a batch of answers is on disk.
    QElapsedTimer waited;
    waited.start();
    int kept = -1;
    // Polls every 20 ms, through waitForFinished, for a cache file with at least one row.
    while (checker.state() == QProcess::Running && waited.elapsed() < 60000) {
        kept = QFileInfo::exists(cashGameFilePath()) ? cashRows() : -1;
        if (kept > 0)
            break;
        checker.waitForFinished(20);
    }
    // If the child already ended, the kill would prove nothing.
    ASSERT_EQ(checker.state(), QProcess::Running) << "the run ended before it could be killed";
    checker.kill(); // SIGKILL: no handler runs
    checker.waitForFinished();
    kept = cashRows();
    ASSERT_GT(kept, 0);
    // A partial file: 0 < kept < 80.
    ASSERT_LT(kept, kTitles);

    m_sim.setLatencyMs(0);
    m_sim.resetCounters();
    const CheckerRun again = runChecker({QStringLiteral("--json")});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(parseJson(again.out).size(), size_t(kTitles));
    // Titles already in the cache need no search, so at most 80 minus kept searches remain.
    EXPECT_LE(m_sim.requestCount(PathKind::Search), kTitles - kept);
    EXPECT_EQ(cashRows(), kTitles);
}

// A settings file cut short (the flags lost) is replaced by its last good copy,
// said on stderr; without a copy, folders that are set but none enabled end
// the run with exit 2 and a message rather than an empty table.
TEST_F(CheckerTest, DamagedSettingsUseTheirLastGoodCopy)
{
    m_sim.setTitles(
        {title(QStringLiteral("CUSA00801"), QStringLiteral("k801"), {QStringLiteral("01.00")})});
    addPackage(QString(), QStringLiteral("CUSA00801"), QStringLiteral("01.00"));
    configureFolder(1, m_packages.path(), QStringLiteral("Action"));
    const QByteArray good = m_home.readFile(QStringLiteral("data/setting.ini"));
    // Only the bytes before the [BooleanValue] section are kept, so the folder flags are lost.
    const QByteArray half = good.left(good.indexOf("[BooleanValue]"));
    ASSERT_TRUE(m_home.writeFile(QStringLiteral("data/setting.ini"), half));

    const CheckerRun run = runChecker({QStringLiteral("--json")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(parseJson(run.out).size(), 1u);
    EXPECT_TRUE(run.err.contains(QStringLiteral("last good copy"))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QLatin1Char('\r')));
    // The damaged file was replaced by the good copy, byte for byte.
    EXPECT_EQ(m_home.readFile(QStringLiteral("data/setting.ini")), good);

    // A folder that is gone is told on lines of their own, with LF alone.
    configureFolder(2, m_packages.filePath(QStringLiteral("gone")), QStringLiteral("Gone"));
    const CheckerRun missing = runChecker({QStringLiteral("--json")});
    EXPECT_EQ(missing.exitCode, 0) << missing.err.toStdString();
    // The message ends with a line feed and the path follows on its own line.
    EXPECT_TRUE(missing.err.contains(
        QStringLiteral("This folder was not found\n")
        + QDir::toNativeSeparators(m_packages.filePath(QStringLiteral("gone")))))
        << missing.err.toStdString();
    EXPECT_FALSE(missing.err.contains(QLatin1Char('\r')));

    // With the backup gone there is no good copy left, and a folder that is set but not enabled
    // ends the run with status 2.
    QFile::remove(m_home.filePath(QStringLiteral("data/setting.ini.bak")));
    ASSERT_TRUE(m_home.writeFile(QStringLiteral("data/setting.ini"), half));
    const CheckerRun lost = runChecker({QStringLiteral("--json")});
    EXPECT_EQ(lost.exitCode, 2);
    EXPECT_TRUE(lost.err.contains(QStringLiteral("no game folder is enabled")))
        << lost.err.toStdString();
    EXPECT_TRUE(lost.out.isEmpty());
}
