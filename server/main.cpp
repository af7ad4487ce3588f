// varnock-recordd: the vendor's record server and its admin commands.

#include "admin/admin.h"
#include "admin/configfile.h"
#include "admin/sampleads.h"
#include "admin/serveoptions.h"
#include "api/apiserver.h"
#include "store/backend.h"
#include "store/backup.h"

#include "foundation/apppath.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>

#ifdef Q_OS_UNIX
#include <pthread.h>
#include <signal.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace recordd;

namespace {

const char kDefaultConfig[] = "/etc/varnock/recordd.conf";

const char kUsage[] = R"(Usage: varnock-recordd COMMAND [OPTIONS]

The Varnock record server: a REST entity server for game records, banner
advertisements, usage reports and published versions.

Commands:
  serve            answer HTTP requests until stopped (SIGINT/SIGTERM);
                   SIGHUP reopens the access log
  seed             publish the running version (%1) as the active version of
                   product "PlayStation" when the product has none, and a
                   sample banner campaign for each placement that has none
  publish-version  store an update archive and publish it as a version
  add-ad           store a banner picture and add an advertisement
  import-games     add titles from a CSV or JSON file to CGame
  migrate-files    move stored files that an older server kept in the data
                   folder's files/ into the database
  keygen           make an Ed25519 key pair for signing update archives
  backup           copy the SQLite database consistently while it is in use
                   (a PostgreSQL database: pg_dump)

Run "varnock-recordd COMMAND --help" for the options of a command.
)";

void print(std::FILE *to, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

int fail(const QString &text)
{
    print(stderr, QStringLiteral("varnock-recordd: ") + text);
    return 1;
}

int usageError(const QString &text)
{
    print(stderr, QStringLiteral("varnock-recordd: ") + text);
    return 2;
}

const QCommandLineOption
    dbOption({QStringLiteral("db")},
             QStringLiteral("sqlite:PATH or postgresql://user[:password]@host[:port]/db "
                            "(default: a SQLite file in the data folder)."),
             QStringLiteral("url"));
const QCommandLineOption
    schemaOption({QStringLiteral("db-schema")},
                 QStringLiteral("PostgreSQL schema for the tables (created when missing)."),
                 QStringLiteral("name"));
const QCommandLineOption
    dataOption({QStringLiteral("data")},
               QStringLiteral("Data folder: default database, stored files, access log "
                              "(default: data/recordd below the application folder)."),
               QStringLiteral("dir"));

const QCommandLineOption
    configOption({QStringLiteral("config")},
                 QStringLiteral("Configuration file: lines \"key = value\" with the long option "
                                "names as keys; options given here override it (default: %1 "
                                "when it exists).")
                     .arg(QLatin1String(kDefaultConfig)),
                 QStringLiteral("file"));

const QCommandLineOption productOption({QStringLiteral("product")},
                                       QStringLiteral("Product (default PlayStation)."),
                                       QStringLiteral("name"), QStringLiteral("PlayStation"));

struct Common
{
    DbConfig db;
    QString dataDir;
    std::unique_ptr<OptionValues> options; // the command line over the configuration file
};

// The configuration file named by --config, else the default one when it exists.
bool readConfig(const QCommandLineParser &p, std::optional<ConfigFile> *file, QString *error)
{
    QString path = p.value(configOption);
    if (!p.isSet(configOption)) {
        if (!QFileInfo::exists(QLatin1String(kDefaultConfig)))
            return true;
        path = QLatin1String(kDefaultConfig);
    }
    *file = ConfigFile::read(
        path, QList<QCommandLineOption> {dbOption, schemaOption, dataOption} + serveOptions(),
        {QStringLiteral("trusted-proxy")}, error);
    return file->has_value();
}

bool parseCommon(const QCommandLineParser &p, Common *c, QString *error)
{
    std::optional<ConfigFile> file;
    if (!readConfig(p, &file, error))
        return false;
    c->options = std::make_unique<OptionValues>(p, std::move(file));
    const OptionValues &o = *c->options;
    c->dataDir = o.isSet(QStringLiteral("data")) ? o.value(QStringLiteral("data"))
                                                 : GetAppPath(QStringLiteral("data/recordd"));
    if (c->dataDir.isEmpty()) {
        *error = QStringLiteral("cannot create the data folder");
        return false;
    }
    c->dataDir = QDir::cleanPath(c->dataDir);
    if (!QDir().mkpath(c->dataDir)) {
        *error = QStringLiteral("cannot create the data folder %1").arg(c->dataDir);
        return false;
    }
    const QString url = o.isSet(QStringLiteral("db"))
        ? o.value(QStringLiteral("db"))
        : QStringLiteral("sqlite:") + QDir(c->dataDir).filePath(QStringLiteral("records.sqlite"));
    auto cfg = DbConfig::parse(url, error);
    if (!cfg) {
        *error = o.origin(QStringLiteral("db")) + QStringLiteral(": ") + *error;
        return false;
    }
    if (o.isSet(QStringLiteral("db-schema")))
        cfg->schema = o.value(QStringLiteral("db-schema"));
    static const QRegularExpression schemaName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    if (!cfg->schema.isEmpty() && !schemaName.match(cfg->schema).hasMatch()) {
        *error = o.origin(QStringLiteral("db-schema"))
            + QStringLiteral(": a schema name is letters, digits and _ (at most 63)");
        return false;
    }
    c->db = *cfg;
    return true;
}

// Parses a command's options and answers --help; returns -1 to go on, else
// the exit status.
int parseOptions(QCommandLineParser &p, const QStringList &args, const QString &description,
                 const QList<QCommandLineOption> &options)
{
    p.setApplicationDescription(description);
    p.addHelpOption();
    p.addOptions(options);
    if (!p.parse(args))
        return usageError(p.errorText());
    if (p.isSet(QStringLiteral("help"))) {
        print(stdout, p.helpText());
        return 0;
    }
    return -1;
}

// The same for a command on the database, which also takes the database's options and the
// configuration file.
int parseCommand(QCommandLineParser &p, const QStringList &args, const QString &description,
                 const QList<QCommandLineOption> &options, Common *common,
                 bool takesArguments = false)
{
    if (int rc = parseOptions(
            p, args, description,
            QList<QCommandLineOption> {dbOption, schemaOption, dataOption, configOption} + options);
        rc >= 0)
        return rc;
    if (!p.positionalArguments().isEmpty() && !p.positionalArguments().first().isEmpty()
        && !takesArguments)
        return usageError(
            QStringLiteral("unexpected argument %1").arg(p.positionalArguments().first()));
    QString error;
    if (!parseCommon(p, common, &error))
        return usageError(error);
    return -1;
}

std::unique_ptr<Backend> openBackend(const Common &c, int connections, QString *error)
{
    DbConfig cfg = c.db;
    cfg.connections = connections;
    return Backend::open(cfg, QDir(c.dataDir).filePath(QStringLiteral("files")), error);
}

// Runs an admin command on the database and prints what it did.
int runOnBackend(const Common &c, const std::function<bool(Backend &, QString *message)> &work)
{
    QString message;
    auto backend = openBackend(c, 1, &message);
    if (!backend)
        return fail(message);
    if (!work(*backend, &message))
        return fail(message);
    print(stdout, message);
    return 0;
}

// The version of `product`, then its sample banners; `message` tells what was
// done, or why not.
bool seedProduct(Backend &b, const QString &version, const QString &product, QString *message)
{
    if (!seedVersion(b, version, product, message))
        return false;
    QString banners;
    const bool ok = seedAdvertising(b, product, &banners);
    *message = ok ? *message + QLatin1Char('\n') + banners : banners;
    return ok;
}

int serve(const QStringList &args)
{
#ifdef __GLIBC__
    // Request bodies and answer pages are often larger than this: mapped on
    // their own, they go back to the system when freed. glibc would otherwise
    // raise the threshold after the first such free and keep every later one
    // in its heaps, where a burst of large requests stays resident for good.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    QCommandLineParser p;
    Common c;
    if (int rc = parseCommand(p, args, QStringLiteral("Answer HTTP requests until stopped."),
                              serveOptions(), &c);
        rc >= 0)
        return rc;
    ServerOptions o;
    int connections = 0;
    QString error;
    if (!readServerOptions(*c.options, c.db, c.dataDir, &o, &connections, &error))
        return usageError(error);

#ifdef Q_OS_UNIX
    // Every thread started from here on leaves SIGINT/SIGTERM/SIGHUP to the waiter below, an
    // ordinary thread: no file work ever runs in a signal handler.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
#endif

    auto backend = openBackend(c, connections, &error);
    if (!backend)
        return fail(error);
    if (c.options->isSet(QStringLiteral("seed"))) {
        QString message;
        if (!seedProduct(*backend, QStringLiteral(VARNOCK_VERSION), QStringLiteral("PlayStation"),
                         &message))
            return fail(message);
        print(stderr, message);
    }
    ApiServer server(*backend->records, *backend->files, o);
    const int port = server.bind(&error);
    if (port < 0)
        return fail(error);
    print(stderr, QStringLiteral("varnock-recordd: serving %1").arg(c.db.describe()));
    print(stdout,
          QStringLiteral("listening on %1:%2")
              .arg(o.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + o.host + QLatin1Char(']')
                                                     : o.host)
              .arg(port));

#ifdef Q_OS_UNIX
    std::thread waiter([&server, signals] {
        int sig = 0;
        // SIGHUP: logrotate moved the access log away.
        while (sigwait(&signals, &sig) == 0 && sig == SIGHUP)
            server.reopenAccessLog();
        server.stop();
    });
    const bool served = server.run();
    // Wakes the waiter when serving ended by itself: SIGTERM is blocked and taken by its sigwait.
    // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread): a blocked signal ends no thread here
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
#else
    const bool served = server.run();
#endif
    return served ? 0 : fail(QStringLiteral("serving stopped on an error"));
}

int seed(const QStringList &args)
{
    QCommandLineParser p;
    const QList<QCommandLineOption> options {
        {{QStringLiteral("version")},
         QStringLiteral("Version name (default %1).").arg(QStringLiteral(VARNOCK_VERSION)),
         QStringLiteral("name"),
         QStringLiteral(VARNOCK_VERSION)},
        productOption,
    };
    Common c;
    if (int rc = parseCommand(
            p, args,
            QStringLiteral("Publish the running version when the product has no active version."),
            options, &c);
        rc >= 0)
        return rc;
    return runOnBackend(c, [&](Backend &b, QString *message) {
        return seedProduct(b, p.value(QStringLiteral("version")), p.value(productOption), message);
    });
}

int publish(const QStringList &args)
{
    QCommandLineParser p;
    const QList<QCommandLineOption> options {
        {{QStringLiteral("name")},
         QStringLiteral("Version name, e.g. 1.4.3."),
         QStringLiteral("name")},
        {{QStringLiteral("file")},
         QStringLiteral("The update archive (ZIP)."),
         QStringLiteral("path")},
        productOption,
        {{QStringLiteral("sign-key")},
         QStringLiteral("Sign the archive with this Ed25519 secret key file (see keygen)."),
         QStringLiteral("file")},
        {{QStringLiteral("signature")},
         QStringLiteral("A base64 Ed25519 signature of the archive made elsewhere."),
         QStringLiteral("base64")},
        {{QStringLiteral("signature-file")},
         QStringLiteral("A signature file made with openssl pkeyutl -sign -rawin (raw or "
                        "base64), minisign -S -l or signify -S; needs --public-key."),
         QStringLiteral("file")},
        {{QStringLiteral("public-key")},
         QStringLiteral("The clients' UpdatePublicKey (base64, or a PEM, minisign or signify "
                        "public key file): the signature is checked against it first."),
         QStringLiteral("key")},
        {{QStringLiteral("inactive")},
         QStringLiteral("Store the version without making it active.")},
        {{QStringLiteral("retire-others")},
         QStringLiteral("Make the product's other versions inactive (their users must update).")},
    };
    Common c;
    if (int rc = parseCommand(
            p, args, QStringLiteral("Store an update archive and publish it as a version."),
            options, &c);
        rc >= 0)
        return rc;
    PublishOptions o;
    o.name = p.value(QStringLiteral("name"));
    o.archive = p.value(QStringLiteral("file"));
    o.product = p.value(productOption);
    o.secretKeyFile = p.value(QStringLiteral("sign-key"));
    o.signature = p.value(QStringLiteral("signature"));
    o.signatureFile = p.value(QStringLiteral("signature-file"));
    o.publicKey = p.value(QStringLiteral("public-key"));
    o.active = !p.isSet(QStringLiteral("inactive"));
    o.retireOthers = p.isSet(QStringLiteral("retire-others"));
    if (o.name.isEmpty() || o.archive.isEmpty())
        return usageError(QStringLiteral("publish-version needs --name and --file"));
    return runOnBackend(
        c, [&](Backend &b, QString *message) { return publishVersion(b, o, message); });
}

int addAd(const QStringList &args)
{
    QCommandLineParser p;
    const QList<QCommandLineOption> options {
        {{QStringLiteral("image")}, QStringLiteral("The banner picture."), QStringLiteral("path")},
        {{QStringLiteral("type")},
         QStringLiteral("Placement: MAIN or BANNER_PS4 (default MAIN)."),
         QStringLiteral("type"),
         QStringLiteral("MAIN")},
        {{QStringLiteral("link")},
         QStringLiteral("Address opened on a click."),
         QStringLiteral("url")},
        {{QStringLiteral("hint")}, QStringLiteral("Tooltip text."), QStringLiteral("text")},
        {{QStringLiteral("start")},
         QStringLiteral("First day, Solar Hijri yyyy/mm/dd."),
         QStringLiteral("date")},
        {{QStringLiteral("end")},
         QStringLiteral("Last day, Solar Hijri yyyy/mm/dd."),
         QStringLiteral("date")},
        {{QStringLiteral("priority")},
         QStringLiteral("Lower shows first (default 0)."),
         QStringLiteral("n"),
         QStringLiteral("0")},
        productOption,
        {{QStringLiteral("inactive")},
         QStringLiteral("Store the advertisement without showing it.")},
    };
    Common c;
    if (int rc
        = parseCommand(p, args, QStringLiteral("Store a banner picture and add an advertisement."),
                       options, &c);
        rc >= 0)
        return rc;
    AdOptions o;
    o.image = p.value(QStringLiteral("image"));
    o.adType = p.value(QStringLiteral("type"));
    o.link = p.value(QStringLiteral("link"));
    o.hint = p.value(QStringLiteral("hint"));
    o.startDate = p.value(QStringLiteral("start"));
    o.endDate = p.value(QStringLiteral("end"));
    o.product = p.value(productOption);
    o.active = !p.isSet(QStringLiteral("inactive"));
    bool ok = false;
    o.priority = p.value(QStringLiteral("priority")).toLongLong(&ok);
    if (o.image.isEmpty() || o.startDate.isEmpty() || o.endDate.isEmpty() || !ok)
        return usageError(
            QStringLiteral("add-ad needs --image, --start and --end (and a numeric --priority)"));
    return runOnBackend(
        c, [&](Backend &b, QString *message) { return addAdvertising(b, o, message); });
}

int importCommand(const QStringList &args)
{
    QCommandLineParser p;
    const QList<QCommandLineOption> options {
        {{QStringLiteral("replace")},
         QStringLiteral("Update titles whose code exists (default: skip them).")},
    };
    p.addPositionalArgument(
        QStringLiteral("file"),
        QStringLiteral("CSV with a header row of CGame field names, or a JSON array."));
    Common c;
    if (int rc
        = parseCommand(p, args, QStringLiteral("Add titles from a CSV or JSON file to CGame."),
                       options, &c, true);
        rc >= 0)
        return rc;
    if (p.positionalArguments().size() != 1)
        return usageError(QStringLiteral("import-games needs one file"));
    return runOnBackend(c, [&](Backend &b, QString *message) {
        return importGames(b, p.positionalArguments().first(), p.isSet(QStringLiteral("replace")),
                           message);
    });
}

int migrateFiles(const QStringList &args)
{
    QCommandLineParser p;
    Common c;
    if (int rc = parseCommand(
            p, args,
            QStringLiteral("Move the stored files of the data folder's files/ into the database."),
            {}, &c);
        rc >= 0)
        return rc;
    QString message;
    auto backend = openBackend(c, 1, &message);
    if (!backend)
        return fail(message);
    const FileStore::Migration m = backend->files->migrateFolder();
    if (!m.ok)
        return fail(QStringLiteral("%1 files moved, then: %2").arg(m.moved).arg(m.error));
    print(stdout,
          QStringLiteral("%1 files moved into %2 from %3")
              .arg(m.moved)
              .arg(c.db.describe(), backend->files->folder()));
    if (m.missing > 0)
        return fail(QStringLiteral("%1 stored files have no bytes, neither in the database nor "
                                   "in %2")
                        .arg(m.missing)
                        .arg(backend->files->folder()));
    return 0;
}

int backup(const QStringList &args)
{
    QCommandLineParser p;
    p.addPositionalArgument(QStringLiteral("file"),
                            QStringLiteral("Where to write the copy (an older copy there is "
                                           "replaced)."));
    Common c;
    if (int rc = parseCommand(p, args,
                              QStringLiteral("Copy the SQLite database consistently, also while "
                                             "a server is writing to it."),
                              {}, &c, true);
        rc >= 0)
        return rc;
    if (p.positionalArguments().size() != 1)
        return usageError(QStringLiteral("backup needs the file to write"));
    const QString file = p.positionalArguments().first();
    if (c.db.dialect == Dialect::Postgres) {
        // The password stays out of the line: pg_dump takes it from ~/.pgpass or PGPASSWORD.
        return fail(QStringLiteral("a PostgreSQL database is backed up with pg_dump, e.g.\n"
                                   "  pg_dump --format=custom --file '%1'%2 "
                                   "'postgresql://%3@%4:%5/%6'")
                        .arg(file,
                             c.db.schema.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" --schema '%1'").arg(c.db.schema),
                             c.db.user, c.db.host)
                        .arg(c.db.port)
                        .arg(c.db.name));
    }
    QString message;
    if (!backupSqlite(c.db.sqlitePath, file, &message))
        return fail(message);
    print(stdout, message);
    // An older server kept the bytes of stored files beside the database; those are not in it.
    const QDir files(QDir(c.dataDir).filePath(QStringLiteral("files")));
    if (!files.isEmpty(QDir::Files | QDir::NoDotAndDotDot))
        print(stderr,
              QStringLiteral("varnock-recordd: %1 holds stored files outside the database, which "
                             "the copy does not: run migrate-files, or copy the folder too")
                  .arg(files.path()));
    return 0;
}

int keygen(const QStringList &args)
{
    QCommandLineParser p;
    p.addPositionalArgument(QStringLiteral("secret-key-file"),
                            QStringLiteral("Where to write the secret key (must not exist)."));
    if (int rc
        = parseOptions(p, args,
                       QStringLiteral("Make an Ed25519 key pair for signing update "
                                      "archives. Prints the public key for UpdatePublicKey."),
                       {});
        rc >= 0)
        return rc;
    if (p.positionalArguments().size() != 1)
        return usageError(QStringLiteral("keygen needs the secret key file"));
    QString message;
    if (!makeSigningKey(p.positionalArguments().first(), &message))
        return fail(message);
    print(stdout, message);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnock-recordd"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VARNOCK_VERSION));
    const QStringList all = QCoreApplication::arguments();
    const QString command = all.value(1);
    QStringList args = all;
    if (args.size() > 1)
        args.removeAt(1); // the parsers see "varnock-recordd --options"

    const QString usage = QString::fromLatin1(kUsage).arg(QStringLiteral(VARNOCK_VERSION));
    if (command.isEmpty()) {
        print(stderr, usage);
        return 2;
    }
    if (command == QLatin1String("--help") || command == QLatin1String("-h")
        || command == QLatin1String("help")) {
        print(stdout, usage);
        return 0;
    }
    if (command == QLatin1String("--version")) {
        print(stdout, QStringLiteral("varnock-recordd %1").arg(QStringLiteral(VARNOCK_VERSION)));
        return 0;
    }
    if (command == QLatin1String("serve"))
        return serve(args);
    if (command == QLatin1String("seed"))
        return seed(args);
    if (command == QLatin1String("publish-version"))
        return publish(args);
    if (command == QLatin1String("add-ad"))
        return addAd(args);
    if (command == QLatin1String("import-games"))
        return importCommand(args);
    if (command == QLatin1String("keygen"))
        return keygen(args);
    if (command == QLatin1String("backup"))
        return backup(args);
    if (command == QLatin1String("migrate-files"))
        return migrateFiles(args);
    print(stderr, QStringLiteral("varnock-recordd: unknown command %1\n\n").arg(command) + usage);
    return 2;
}
