// The configuration file of varnock-recordd, and how the command line overrides it.

#include "admin/configfile.h"
#include "serverharness.h"

#include <QCommandLineParser>
#include <QFile>

using namespace recordd;

namespace {

// Options shared by the file and the command line: listen and threads carry defaults,
// trusted-proxy and api-key-file take a value, and seed takes none, so in the file it can only be
// written as true or false.
const QList<QCommandLineOption> kOptions {
    {{QStringLiteral("listen")},
     QString(),
     QStringLiteral("host:port"),
     QStringLiteral("127.0.0.1:8580")},
    {{QStringLiteral("threads")}, QString(), QStringLiteral("n"), QStringLiteral("64")},
    {{QStringLiteral("trusted-proxy")}, QString(), QStringLiteral("address")},
    {{QStringLiteral("api-key-file")}, QString(), QStringLiteral("file")},
    {{QStringLiteral("seed")}, QString()},
};

// Every call writes the same recordd.conf in dir, and opening write-only truncates, so each case's
// text replaces whatever the previous case left there.
QString writeConfig(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString path = dir.filePath(QStringLiteral("recordd.conf"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

// trusted-proxy is passed as the only key allowed to repeat, which is why two trusted-proxy lines
// load as a list while a second threads line fails with "already set".
std::optional<ConfigFile> readConfig(const QString &path, QString *error)
{
    return ConfigFile::read(path, kOptions, {QStringLiteral("trusted-proxy")}, error);
}

} // namespace

TEST(ConfigFile, CommandLineOverridesTheFile)
{
    QTemporaryDir dir;
    const QString path = writeConfig(dir,
                                     "# the record server\n"
                                     "\n"
                                     "  listen = 0.0.0.0:9000  \n"
                                     "threads=8\n"
                                     "trusted-proxy = 10.0.0.1\n"
                                     "trusted-proxy = 10.0.0.2\n"
                                     "seed = false\n");
    struct Case
    {
        const char *what;
        QStringList args;
        QString listen;
        QString threads;
        QStringList proxies;
        // Where threads' value came from: "path:line: key" when it is from the file, the option's
        // name when it is from the command line.
        QString threadsOrigin;
    } cases[] = {
        {"file only",
         {},
         QStringLiteral("0.0.0.0:9000"),
         QStringLiteral("8"),
         {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")},
         path + QStringLiteral(":4: threads")},
        {"options replace single and repeated values",
         {QStringLiteral("--threads"), QStringLiteral("3"), QStringLiteral("--trusted-proxy"),
          QStringLiteral("10.9.9.9")},
         QStringLiteral("0.0.0.0:9000"),
         QStringLiteral("3"),
         {QStringLiteral("10.9.9.9")},
         QStringLiteral("--threads")},
    };
    // The file is read again for each case because OptionValues takes it by move. The second case
    // shows that an option given on the command line replaces the file's values outright, so one
    // --trusted-proxy drops both file entries, while listen, not given, still comes from the file.
    for (const Case &c : cases) {
        QString error;
        auto file = readConfig(path, &error);
        ASSERT_TRUE(file) << error.toStdString();
        QCommandLineParser p;
        p.addOptions(kOptions);
        // QCommandLineParser::parse treats the first element as the program name, so one is put in
        // front of the case's arguments.
        ASSERT_TRUE(p.parse(QStringList {QStringLiteral("varnock-recordd")} + c.args));
        const OptionValues o(p, std::move(file));
        EXPECT_EQ(o.value(QStringLiteral("listen")), c.listen) << c.what;
        EXPECT_EQ(o.value(QStringLiteral("threads")), c.threads) << c.what;
        EXPECT_EQ(o.values(QStringLiteral("trusted-proxy")), c.proxies) << c.what;
        EXPECT_EQ(o.origin(QStringLiteral("threads")), c.threadsOrigin) << c.what;
        // "seed = false" in the file leaves the flag unset, and api-key-file appears in neither
        // source.
        EXPECT_FALSE(o.isSet(QStringLiteral("seed"))) << "seed = false sets nothing";
        EXPECT_FALSE(o.isSet(QStringLiteral("api-key-file"))) << c.what;
    }
}

TEST(ConfigFile, BadLinesNameFileAndLine)
{
    QTemporaryDir dir;
    // Each text fails at its first bad line; the message must begin with the file's path and then
    // give that line's number and the reason.
    const struct
    {
        QByteArray text;
        const char *message;
    } cases[] = {
        {"threads = 4\nlisten 127.0.0.1:1\n", ":2: expected \"key = value\""},
        {"# comment\nport = 80\n", ":2: unknown key \"port\""},
        {"api-key = 0123456789abcdef\n", ":1: keys are read from key files only"},
        {"admin-key = 0123456789abcdef\n", ":1: keys are read from key files only"},
        {"listen =\n", ":1: listen wants a value"},
        {"seed = maybe\n", ":1: seed wants true or false"},
        {"threads = 4\nthreads = 5\n", ":2: threads is already set on line 1"},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(readConfig(writeConfig(dir, c.text), &error)) << c.text.constData();
        EXPECT_TRUE(error.startsWith(dir.filePath(QStringLiteral("recordd.conf"))))
            << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << error.toStdString();
        // For the two key cases, the value written in the file must never appear in the message.
        EXPECT_FALSE(error.contains(QLatin1String("0123456789abcdef"))) << "never echo a key";
    }
    QString error;
    // A file that does not exist also fails, and the message names the path it tried.
    EXPECT_FALSE(readConfig(dir.filePath(QStringLiteral("missing.conf")), &error));
    EXPECT_TRUE(error.contains(QLatin1String("missing.conf"))) << error.toStdString();
}

// The binary takes its settings and key file from the configuration file; the command line's
// --listen (port 0) replaces the file's, and a bad value names its line.
TEST(RecordServerBinary, ServesFromAConfigurationFile)
{
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(QStringLiteral("api.key"));
    {
        QFile f(keyFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("fedcba9876543210fedcba9876543210\n");
    }
    const QString log = dir.filePath(QStringLiteral("logs/requests.log"));
    // access-log points into a logs folder that does not exist yet, so reading the log afterwards
    // shows that the folder was created.
    const QString config = writeConfig(dir,
                                       QStringLiteral("listen = 127.0.0.1:1\n"
                                                      "data = %1\n"
                                                      "api-key-file = %2\n"
                                                      "access-log = %3\n"
                                                      "threads = 4\n")
                                           .arg(dir.filePath(QStringLiteral("data")), keyFile, log)
                                           .toUtf8());
    {
        // The server exists only inside this block, so the database and the log are checked after
        // it is gone.
        ServerProcess server;
        QString error;
        ASSERT_TRUE(server.start({QStringLiteral("--config"), config}, &error))
            << error.toStdString();
        auto r = server.client("fedcba9876543210fedcba9876543210")->Get("/api/v1/CVersion");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << "the key came from the configured key file";
        r = server.client(TestServer::kKey)->Get("/api/v1/CVersion");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 401) << "the key file replaces VARNOCK_API_KEY";
    }
    // The database was created under the data folder named in the file, not in some default place.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("data/records.sqlite"))));
    QFile written(log);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("\"GET /api/v1/CVersion\" 200"));

    QProcess bad;
    bad.start(QStringLiteral(VARNOCK_BIN_DIR "/varnock-recordd"),
              {QStringLiteral("serve"), QStringLiteral("--config"),
               writeConfig(dir, "data = " + dir.path().toUtf8() + "\nthreads = many\n")});
    ASSERT_TRUE(bad.waitForFinished(30000));
    EXPECT_EQ(bad.exitCode(), 2);
    EXPECT_TRUE(bad.readAllStandardError().contains(
        "recordd.conf:2: threads wants a whole number of at least 2"));
}
