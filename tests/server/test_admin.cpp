// The vendor's commands and the binary itself.

#include "admin/admin.h"
#include "admin/csvreader.h"
#include "serverharness.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <sodium.h>

using namespace recordd;
using nlohmann::json;

namespace {

// Path of the server binary. Every runBinary call and the serve test start this same executable.
const QString kBinary = QStringLiteral(VARNOCK_BIN_DIR "/varnock-recordd");

// Writes content into a file named name inside dir and returns its full path. Archives,
// signatures, CSV and JSON inputs and the deliberately broken files are all made this way.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    QString path = dir.filePath(name);
    QFile f(path);
    // Opening with WriteOnly truncates an existing file, so when a loop reuses one name only the
    // latest content is left.
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

// The result of one run of the binary. exitCode stays -1 when the run timed out or crashed, so a
// test expecting 0 or 2 fails instead of passing on a default value.
struct ProcessRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the binary with args, waits up to 30 seconds, and collects the exit code and both output
// streams. When no environment is given, the child inherits the test process's own environment.
ProcessRun runBinary(const QStringList &args,
                     const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(kBinary, args);
    ProcessRun r;
    // On timeout the child is killed and waited for again, so it does not outlive the test. The
    // returned run keeps exitCode -1 and empty texts.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash counts as -1 rather than whatever exitCode() holds, so it can never pass as a clean
    // exit 0.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// Fixture for the admin commands. It inherits server, db and backend() from RecordServerTest and
// adds two list queries through the HTTP API, so each test checks what a command stored the way a
// client would see it.
class AdminTest : public RecordServerTest
{
protected:
    // Lists CVersion records newest first by date, so list[0] is the version published most
    // recently.
    json versions()
    {
        // get fills in status but it is not checked here; callers judge the returned JSON instead.
        int status = 0;
        return server->get("/api/v1/CVersion?orderBy=date&order=desc", &status);
    }
    // Lists up to 1000 CGame records. query is appended as extra URL parameters, so it must start
    // with "&".
    json games(const std::string &query = "")
    {
        int status = 0;
        return server->get("/api/v1/CGame?maxSize=1000" + query, &status);
    }
};
// Registers AdminTest as a parameterized suite, so each TEST_P below runs once for every parameter
// the macro supplies.
VARNOCK_SERVER_SUITE(AdminTest);

} // namespace

// readCsv turns bytes into rows of fields. The cases cover three leading bytes that it drops, CRLF
// ends with no final newline, quoted commas, doubled quotes, a line break inside quotes, empty
// fields and non-Latin UTF-8. In the fifth case the row "," gives two empty fields, and the
// trailing blank line adds no row, so the result is "a|b;|".
TEST(CsvReader, ReadsQuotedFieldsAndLineEnds)
{
    // Rows written as "|"-separated fields, ";" between rows.
    struct Case
    {
        QByteArray in;
        const char *rows;
    } cases[] = {
        {"a,b\n1,2\n", "a|b;1|2"},
        {"\xEF\xBB\xBF"
         "a,b\r\n1,2",
         "a|b;1|2"},
        {"a,b\n\"x, y\",\"say \"\"hi\"\"\"\n", "a|b;x, y|say \"hi\""},
        {"a\n\"two\nlines\"\n", "a;two\nlines"},
        {"a,b\n,\n\n", "a|b;|"},
        {"name\nبازی\n", "name;بازی"},
    };
    // All rows are joined back with | and ;, so one string comparison checks both the field split
    // and the row split.
    for (const Case &c : cases) {
        std::vector<QStringList> rows;
        QString error;
        // The ASSERT stops the test at the first input readCsv rejects, printing that input and
        // the error.
        ASSERT_TRUE(readCsv(c.in, &rows, &error)) << c.in.constData() << error.toStdString();
        QStringList joined;
        for (const QStringList &row : rows)
            joined << row.join(QLatin1Char('|'));
        EXPECT_EQ(joined.join(QLatin1Char(';')), QString::fromUtf8(c.rows)) << c.in.constData();
    }
    for (const QByteArray &bad : {QByteArray("a\n\"open"), QByteArray("a\n\"x\"y\n")}) {
        std::vector<QStringList> rows;
        QString error;
        EXPECT_FALSE(readCsv(bad, &rows, &error)) << bad.constData();
        EXPECT_TRUE(error.startsWith(QLatin1String("line 2"))) << error.toStdString();
    }
}

// Runs seed twice through the real binary. Both runs must exit with 0, and afterwards exactly one
// version record may exist, which shows that repeating the command is harmless.
TEST_P(AdminTest, SeedPublishesTheRunningVersionOnce)
{
    // Through the binary, as a vendor runs it.
    const QStringList args = QStringList {QStringLiteral("seed")} + db->commandLineArgs();
    const ProcessRun first = runBinary(args);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    const ProcessRun second = runBinary(args);
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    // The second run must report "nothing changed" instead of adding a duplicate.
    EXPECT_TRUE(second.out.contains(QLatin1String("nothing changed"))) << second.out.toStdString();

    const json v = versions();
    // A total of exactly one shows the first seed published the running version once.
    ASSERT_EQ(v["total"], 1);
    const json &rec = v["list"][0];
    // The record carries the build's own version string and is active.
    EXPECT_EQ(rec["name"], VARNOCK_VERSION);
    EXPECT_EQ(rec["active"], true);
    EXPECT_EQ(rec["cProductName"], "PlayStation");
    // The client takes a version only when these read as texts.
    for (const char *field : {"id", "name", "fileId", "fileName"})
        EXPECT_TRUE(rec[field].is_string()) << field;

    // Another product's versions don't count; an inactive one neither.
    QString message;
    // A direct seedVersion call with another name and product name still adds a record, and
    // versions() counts it because that query filters on no product.
    ASSERT_TRUE(seedVersion(backend(), QStringLiteral("9.9.9"), QStringLiteral("Other"), &message));
    EXPECT_EQ(versions()["total"], 2);
}

// Covers the whole publishing path: a new signing key, a signed archive that is stored and
// downloadable, retiring older versions, refusing a signature that cannot be checked, and
// accepting an outside signature only under the matching public key.
TEST_P(AdminTest, PublishedVersionIsSignedAndDownloadable)
{
    const QString keyFile = db->dir().filePath(QStringLiteral("signing.key"));
    QString publicKey;
    // makeSigningKey writes the secret key to keyFile and hands back the public half in base64
    // through publicKey.
    ASSERT_TRUE(makeSigningKey(keyFile, &publicKey)) << publicKey.toStdString();
    // The key file must carry neither the group-read nor the other-read permission bit.
    EXPECT_EQ(QFile::permissions(keyFile) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    QString again;
    // A second call on the same path fails rather than replacing the key, so signatures made with
    // the first key stay checkable.
    EXPECT_FALSE(makeSigningKey(keyFile, &again)) << "an existing key is never overwritten";

    // A small fake archive: bytes that begin like a zip file plus 5000 filler bytes.
    // publishVersion only has to store, sign and serve it.
    const QByteArray archive = QByteArray("PK\x03\x04 pretend archive ") + QByteArray(5000, 'z');
    PublishOptions o;
    o.name = QStringLiteral("1.4.3");
    o.archive = writeFile(db->dir(), QStringLiteral("Varnock-1.4.3.zip"), archive);
    o.secretKeyFile = keyFile;
    QString message;
    // 1.4.2 is seeded first so that publishing 1.4.3 leaves an older version behind to check.
    ASSERT_TRUE(
        seedVersion(backend(), QStringLiteral("1.4.2"), QStringLiteral("PlayStation"), &message));
    ASSERT_TRUE(publishVersion(backend(), o, &message)) << message.toStdString();

    const json v = versions();
    ASSERT_EQ(v["total"], 2);
    // Because the list is ordered by date descending, list[0] is the version just published.
    const json newest = v["list"][0];
    EXPECT_EQ(newest["name"], "1.4.3");
    EXPECT_EQ(newest["fileName"], "Varnock-1.4.3.zip");
    EXPECT_EQ(v["list"][1]["active"], true) << "older versions stay usable unless retired";

    // The stored fileId must download through the entry point as exactly the archive bytes, with
    // the published file name in the attachment header.
    auto r = server->client()->Get(
        ("/?entryPoint=download&id=" + newest["fileId"].get<std::string>()).c_str());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->body, archive.toStdString());
    EXPECT_EQ(r->get_header_value("Content-Disposition"),
              "attachment; filename=\"Varnock-1.4.3.zip\"");

    // The signature field is base64 of a detached libsodium signature. Verifying it under the
    // public key from makeSigningKey ties the served archive to the key file.
    const QByteArray sig
        = QByteArray::fromBase64(QByteArray::fromStdString(newest["signature"].get<std::string>()));
    const QByteArray pk = QByteArray::fromBase64(publicKey.toLatin1());
    // The size checks come first because crypto_sign_verify_detached reads fixed-length signature
    // and key buffers.
    ASSERT_EQ(sig.size(), int(crypto_sign_BYTES));
    ASSERT_EQ(pk.size(), int(crypto_sign_PUBLICKEYBYTES));
    // Returns true when sig verifies over data under pk; libsodium returns 0 on success.
    auto verify = [&](const std::string &data) {
        return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.constData()),
                                           reinterpret_cast<const unsigned char *>(data.data()),
                                           data.size(),
                                           reinterpret_cast<const unsigned char *>(pk.constData()))
            == 0;
    };
    EXPECT_TRUE(verify(r->body));
    // Appending a single byte must break verification, so the signature covers exactly the
    // downloaded body.
    EXPECT_FALSE(verify(r->body + "x"));

    // Retiring: only the new version stays active.
    o.name = QStringLiteral("1.5.0");
    // With retireOthers set, publishing deactivates every other version.
    o.retireOthers = true;
    ASSERT_TRUE(publishVersion(backend(), o, &message)) << message.toStdString();
    int status = 0;
    // The filter keeps only records whose active field equals 1. A total of 1 shows that 1.4.2 and
    // 1.4.3 were both deactivated.
    const json active = server->get(
        "/api/v1/CVersion?where[0][attribute]=active&where[0][type]=equals&where[0][value]=1",
        &status);
    ASSERT_EQ(active["total"], 1);
    EXPECT_EQ(active["list"][0]["name"], "1.5.0");

    // A copy with no key file and no public key, carrying a made-up base64 text as its signature,
    // must be refused.
    PublishOptions forged = o;
    forged.secretKeyFile.clear();
    forged.signature = QStringLiteral("bm90IGEgc2lnbmF0dXJl");
    EXPECT_FALSE(publishVersion(backend(), forged, &message));

    // A signature file made elsewhere is published only once it checks out
    // under the clients' key.
    PublishOptions outside = forged;
    outside.name = QStringLiteral("1.5.1");
    outside.signature.clear();
    // The file holds the raw signature bytes from the earlier publish, and they verify over this
    // same archive.
    outside.signatureFile = writeFile(db->dir(), QStringLiteral("archive.sig"), sig);
    // Without publicKey nothing can check the signature, and the message must point to the
    // --public-key option.
    EXPECT_FALSE(publishVersion(backend(), outside, &message)) << "no public key to check with";
    EXPECT_TRUE(message.contains(QStringLiteral("--public-key"))) << message.toStdString();
    // Thirty-two 'k' bytes give a key of the right size but the wrong value, so verification
    // fails.
    outside.publicKey = QString::fromLatin1(QByteArray(32, 'k').toBase64());
    EXPECT_FALSE(publishVersion(backend(), outside, &message)) << "checked under another key";
    outside.publicKey = publicKey;
    ASSERT_TRUE(publishVersion(backend(), outside, &message)) << message.toStdString();
    bool found = false;
    const json all = versions();
    // Finds 1.5.1 and checks that its stored signature is the base64 of the raw signature file.
    for (const json &v : all["list"]) {
        if (v["name"] == "1.5.1") {
            found = true;
            EXPECT_EQ(v["signature"], sig.toBase64().toStdString());
        }
    }
    EXPECT_TRUE(found) << all.dump();
}

// addAdvertising stores a picture and an ad record. The test checks the record's fields, that the
// picture is served back byte for byte as image/png, and that each bad input is refused without
// storing anything.
TEST_P(AdminTest, AdvertisementWithItsPicture)
{
    // A 4x2 red image saved as PNG gives a real, readable picture file.
    QImage picture(4, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString png = db->dir().filePath(QStringLiteral("banner.png"));
    ASSERT_TRUE(picture.save(png));

    AdOptions o;
    o.image = png;
    o.adType = QStringLiteral("BANNER_PS4");
    o.link = QStringLiteral("https://example.org/offer");
    // Dates use year/month/day separated by slashes; the bad cases below show that a
    // dash-separated date and month 13 are both refused.
    o.startDate = QStringLiteral("1403/06/01");
    o.endDate = QStringLiteral("1403/06/30");
    o.priority = 3;
    QString message;
    ASSERT_TRUE(addAdvertising(backend(), o, &message)) << message.toStdString();

    int status = 0;
    const json ads = server->get("/api/v1/CAdvertising", &status);
    ASSERT_EQ(ads["total"], 1);
    const json ad = ads["list"][0];
    EXPECT_EQ(ad["adType"], "BANNER_PS4");
    EXPECT_EQ(ad["priority"], 3);
    EXPECT_EQ(ad["active"], true);
    auto r = server->client()->Get(
        ("/?entryPoint=image&id=" + ad["imageId"].get<std::string>()).c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get_header_value("Content-Type"), "image/png");
    QFile f(png);
    f.open(QIODevice::ReadOnly);
    // The served bytes equal the saved file, so the picture is stored unchanged.
    EXPECT_EQ(r->body, f.readAll().toStdString());

    // Each case changes only the image or the dates on a copy of the good options, so the named
    // fault is the only reason for refusal.
    struct Bad
    {
        const char *what;
        QString image, start, end;
    } bad[] = {
        {"not a picture", writeFile(db->dir(), QStringLiteral("note.png"), "just text"),
         o.startDate, o.endDate},
        {"missing picture", db->dir().filePath(QStringLiteral("none.png")), o.startDate, o.endDate},
        {"Gregorian date", png, QStringLiteral("2024-08-31"), o.endDate},
        {"month 13", png, QStringLiteral("1403/13/01"), o.endDate},
        {"ends before it starts", png, o.endDate, o.startDate},
    };
    for (const Bad &b : bad) {
        AdOptions x = o;
        x.image = b.image;
        x.startDate = b.start;
        x.endDate = b.end;
        EXPECT_FALSE(addAdvertising(backend(), x, &message)) << b.what;
    }
    // The total is still 1, so no refused ad left a record behind.
    EXPECT_EQ(server->get("/api/v1/CAdvertising", &status)["total"], 1);
}

// Imports from CSV through the binary and from JSON through importGames, checking the created,
// skipped and replaced counts, and that a file with any bad row is refused as a whole.
TEST_P(AdminTest, ImportGamesFromCsvAndJson)
{
    // Leading bytes, CRLF ends, a quoted title holding a comma, and a second row with empty
    // version, found and dateUpdate cells.
    const QString csv = writeFile(db->dir(), QStringLiteral("games.csv"),
                                  "\xEF\xBB\xBF"
                                  "code,title,version,platform,found,dateUpdate\r\n"
                                  "CUSA00001,\"Game, The\",01.02,PS4,true,2024-08-31 10:00:00\r\n"
                                  "CUSA00002,Other,,PS4,,\r\n");
    const ProcessRun imported
        = runBinary(QStringList {QStringLiteral("import-games"), csv} + db->commandLineArgs());
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    // The summary begins with the number of titles created.
    EXPECT_TRUE(imported.out.startsWith(QLatin1String("2 titles created")))
        << imported.out.toStdString();

    // Ordered by code, so list[0] is CUSA00001.
    json g = games("&orderBy=code");
    ASSERT_EQ(g["total"], 2);
    EXPECT_EQ(g["list"][0]["name"], "Game, The");
    // The CSV column found fills orbispatches: "true" stores true and an empty cell stores false.
    EXPECT_EQ(g["list"][0]["orbispatches"], true);
    EXPECT_EQ(g["list"][1]["version"], "");
    EXPECT_EQ(g["list"][1]["orbispatches"], false);
    EXPECT_TRUE(g["list"][1]["dateUpdate"].is_string()) << "an empty date gets the import time";

    // JSON in the list answer's own shape: existing codes are skipped unless replaced.
    const QString update = writeFile(
        db->dir(), QStringLiteral("games.json"),
        R"({"list":[{"code":"CUSA00001","version":"01.05"},{"code":"PPSA00003","platform":"PS5"}]})");
    QString message;
    // With the replace flag false, the existing title is skipped, so the message reads 1 created,
    // 0 updated, 1 skipped, and the stored version stays 01.02.
    ASSERT_TRUE(importGames(backend(), update, false, &message)) << message.toStdString();
    EXPECT_EQ(message, QStringLiteral("1 titles created, 0 updated, 1 skipped (already there)"));
    EXPECT_EQ(
        games(
            "&where[0][attribute]=code&where[0][type]=equals&where[0][value]=CUSA00001")["list"][0]
                                                                                        ["version"],
        "01.02");
    // With the replace flag true, the same file updates the existing title's version to 01.05.
    ASSERT_TRUE(importGames(backend(), update, true, &message)) << message.toStdString();
    EXPECT_EQ(
        games(
            "&where[0][attribute]=code&where[0][type]=equals&where[0][value]=CUSA00001")["list"][0]
                                                                                        ["version"],
        "01.05");

    // One bad row: the message names it and nothing of the file is stored.
    struct Bad
    {
        const char *content;
        const char *expect;
    } bad[] = {
        {"code,found\nCUSA10001,true\nCUSA10002,perhaps\n", "row 3"},
        {"code,owner\nCUSA10001,me\n", "no field owner"},
        {"code,name\nCUSA10001\n", "row 2"},
        {"code,name\nCUSA10001,a\n,b\n", "code is required"},
        {"[{\"code\":\"CUSA10001\"}, 5]", "entry 2"},
        {"{\"code\":\"CUSA10001\"}", "JSON array"},
    };
    for (const Bad &b : bad) {
        const QString path = writeFile(db->dir(), QStringLiteral("bad.txt"), b.content);
        EXPECT_FALSE(importGames(backend(), path, false, &message)) << b.content;
        EXPECT_TRUE(message.contains(QLatin1String(b.expect))) << message.toStdString();
    }
    // The total stays 3 (two titles from the CSV and one from the JSON), so no bad file stored
    // even its valid rows.
    EXPECT_EQ(games()["total"], 3);
}

// Starts serve on port 0 with an empty data directory and --seed, reads the chosen port from the
// first output line, and queries the server with the key. It then stops the server with a signal
// and checks for a clean exit, the database file and the access log.
TEST(RecordServerBinary, ServesOnAFreePortAndStopsOnSignal)
{
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The server gets this key from its environment, and the client sends the same value in
    // x-api-key.
    env.insert(QStringLiteral("VARNOCK_API_KEY"), QString::fromLatin1(TestServer::kKey));
    QProcess p;
    p.setProcessEnvironment(env);
    // --config points at an empty file, so no configuration file adds settings to the run.
    p.start(kBinary,
            {QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
             QStringLiteral("--data"), dir.path(), QStringLiteral("--seed"),
             QStringLiteral("--config"), QStringLiteral("/dev/null")});
    // Waits up to 20 seconds for the first output; on failure the server's stderr is printed.
    ASSERT_TRUE(p.waitForReadyRead(20000)) << p.readAllStandardError().constData();
    const QString line = QString::fromLocal8Bit(p.readLine()).trimmed();
    const auto m
        = QRegularExpression(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$")).match(line);
    ASSERT_TRUE(m.hasMatch()) << line.toStdString();

    httplib::Client cli("127.0.0.1", m.captured(1).toInt());
    cli.set_default_headers({{"x-api-key", TestServer::kKey}});
    auto r = cli.Get("/api/v1/CVersion");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(parseOrNull(r->body)["total"], 1) << "--seed published the running version";

    // terminate() sends SIGTERM on Unix. The server must then exit normally with code 0 rather
    // than being killed.
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    // The database file and the log are read only after the server has exited.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("records.sqlite"))));
    QFile log(dir.filePath(QStringLiteral("access.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("\"GET /api/v1/CVersion\" 200"));
}

// Each case runs the binary once and checks three things: the exit code, a text that must appear
// in stdout or stderr, and that stderr never shows the configured key.
TEST(RecordServerBinary, UsageAndRefusals)
{
    QTemporaryDir dir;
    QProcessEnvironment noKey = QProcessEnvironment::systemEnvironment();
    // Sets a key the server refuses as too short. Its value "short" is also the text the final
    // check looks for in stderr.
    noKey.insert(QStringLiteral("VARNOCK_API_KEY"), QStringLiteral("short"));
    struct Case
    {
        const char *what;
        QStringList args;
        QProcessEnvironment env;
        // Expected exit codes: 0 for help, 2 for a usage, option or setting error, and 1 when a
        // well-formed command fails at run time, as with the unreachable database.
        int exitCode;
        const char *text;
    } cases[] = {
        {"help",
         {QStringLiteral("--help")},
         QProcessEnvironment::systemEnvironment(),
         0,
         "publish-version"},
        {"command help",
         {QStringLiteral("add-ad"), QStringLiteral("--help")},
         QProcessEnvironment::systemEnvironment(),
         0,
         "--start"},
        {"no command", {}, QProcessEnvironment::systemEnvironment(), 2, "Usage"},
        {"unknown command",
         {QStringLiteral("destroy")},
         QProcessEnvironment::systemEnvironment(),
         2,
         "unknown command"},
        {"unknown option",
         {QStringLiteral("serve"), QStringLiteral("--bogus")},
         QProcessEnvironment::systemEnvironment(),
         2,
         "bogus"},
        {"bad listen address",
         {QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("nowhere"),
          QStringLiteral("--data"), dir.path(), QStringLiteral("--config"),
          QStringLiteral("/dev/null")},
         QProcessEnvironment::systemEnvironment(),
         2,
         "--listen"},
        {"key too short",
         {QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
          QStringLiteral("--data"), dir.path(), QStringLiteral("--config"),
          QStringLiteral("/dev/null")},
         noKey,
         2,
         "API key"},
        {"bad schema name",
         {QStringLiteral("seed"), QStringLiteral("--db-schema"), QStringLiteral("x; DROP"),
          QStringLiteral("--data"), dir.path(), QStringLiteral("--config"),
          QStringLiteral("/dev/null")},
         QProcessEnvironment::systemEnvironment(),
         2,
         "schema"},
        {"unreachable database",
         {QStringLiteral("seed"), QStringLiteral("--db"),
          QStringLiteral("postgresql://nobody@127.0.0.1:1/none"), QStringLiteral("--data"),
          dir.path(), QStringLiteral("--config"), QStringLiteral("/dev/null")},
         QProcessEnvironment::systemEnvironment(),
         1,
         "cannot open"},
    };
    for (const Case &c : cases) {
        const ProcessRun r = runBinary(c.args, c.env);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.err.toStdString();
        EXPECT_TRUE((r.out + r.err).contains(QLatin1String(c.text)))
            << c.what << "\n"
            << (r.out + r.err).toStdString();
        // The "short" key must not appear in stderr for any case.
        EXPECT_FALSE(r.err.contains(QLatin1String("short"))) << "the key is never echoed";
    }
}
