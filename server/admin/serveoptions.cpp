/*
 * Declares the serve command's options and turns their merged command-line and file values into
 * ServerOptions. readServerOptions first checks the listen address, then each number against its
 * lower bound, stopping at the first bad one. It then reads the client key, the optional admin
 * key, the image host and the access log path. Each error names where the bad value came from,
 * through OptionValues::origin.
 */
#include "admin/serveoptions.h"

#include "foundation/endpoints.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <limits>

namespace recordd {

const QList<QCommandLineOption> &serveOptions()
{
    // Built once, on the first call. Options given a fourth argument have that default; those
    // without one (key files, image host, trusted proxy, database connections, access log) get
    // their default in readServerOptions, which asks isSet first. seed takes no value.
    static const QList<QCommandLineOption> options {
        {{QStringLiteral("listen")},
         QStringLiteral("Address to listen on (default 127.0.0.1:8580; port 0 picks a free port)."),
         QStringLiteral("host:port"),
         QStringLiteral("127.0.0.1:8580")},
        {{QStringLiteral("api-key-file")},
         QStringLiteral(
             "File holding the API key (default: VARNOCK_API_KEY, else ApiKey of endpoints.ini)."),
         QStringLiteral("file")},
        {{QStringLiteral("admin-key-file")},
         QStringLiteral("File holding the admin key, which may read and write everything over "
                        "HTTP (default: none; administration through the commands)."),
         QStringLiteral("file")},
        {{QStringLiteral("image-host")},
         QStringLiteral("The catalogue's image host, the only address clients may store as an "
                        "icon (default: Ps4ImageHost of endpoints.ini)."),
         QStringLiteral("url")},
        {{QStringLiteral("write-rate")},
         QStringLiteral("Shared cache writes per second per client address (default 10; 0: no "
                        "limit)."),
         QStringLiteral("n"),
         QStringLiteral("10")},
        {{QStringLiteral("write-burst")},
         QStringLiteral("Shared cache writes a client address may make at once (default 100)."),
         QStringLiteral("n"),
         QStringLiteral("100")},
        {{QStringLiteral("read-rate")},
         QStringLiteral("Reads per second per client address; the admin key and a trusted "
                        "proxy's own requests are not limited (default 50; 0: no limit)."),
         QStringLiteral("n"),
         QStringLiteral("50")},
        {{QStringLiteral("read-burst")},
         QStringLiteral("Reads a client address may make at once (default 400)."),
         QStringLiteral("n"),
         QStringLiteral("400")},
        {{QStringLiteral("threads")},
         QStringLiteral("Worker threads that run requests on the database (default 64)."),
         QStringLiteral("n"),
         QStringLiteral("64")},
        {{QStringLiteral("io-threads")},
         QStringLiteral("Threads that read requests and write answers (default 2)."),
         QStringLiteral("n"),
         QStringLiteral("2")},
        {{QStringLiteral("connections-per-address")},
         QStringLiteral("Most open connections from one client address (default 256)."),
         QStringLiteral("n"),
         QStringLiteral("256")},
        {{QStringLiteral("trusted-proxy")},
         QStringLiteral("Address of a load balancer in front: its connections are not capped "
                        "and its X-Forwarded-For names the client (may be repeated)."),
         QStringLiteral("address")},
        {{QStringLiteral("db-connections")},
         QStringLiteral("Most database connections open at once (default: the number of "
                        "processors on SQLite, 16 on PostgreSQL). They are opened as needed."),
         QStringLiteral("n")},
        {{QStringLiteral("max-body")},
         QStringLiteral("Largest request body in bytes, for the admin key (default 1048576)."),
         QStringLiteral("bytes"),
         QStringLiteral("1048576")},
        {{QStringLiteral("client-max-body")},
         QStringLiteral("Largest request body in bytes with the client key or none (default "
                        "16384; the largest record a client writes is under 13 KB)."),
         QStringLiteral("bytes"),
         QStringLiteral("16384")},
        {{QStringLiteral("output-budget")},
         QStringLiteral("Answer bytes all connections together may hold until their readers "
                        "take them; past it the slowest readers are closed (default 268435456)."),
         QStringLiteral("bytes"),
         QStringLiteral("268435456")},
        {{QStringLiteral("connection-output")},
         QStringLiteral("Largest answer one connection may hold; a larger one is refused with "
                        "503 (default 16777216)."),
         QStringLiteral("bytes"),
         QStringLiteral("16777216")},
        {{QStringLiteral("send-buffer")},
         QStringLiteral("The kernel's send buffer of each connection in bytes (default 0: the "
                        "system's own tuning)."),
         QStringLiteral("bytes"),
         QStringLiteral("0")},
        {{QStringLiteral("access-log")},
         QStringLiteral("Access log file, - for stderr, off for none (default: access.log in the "
                        "data folder). SIGHUP reopens it."),
         QStringLiteral("file")},
        {{QStringLiteral("seed")}, QStringLiteral("Run seed before serving.")},
    };
    return options;
}

namespace {

QByteArray readKeyFile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the key file %1").arg(path);
        return {};
    }
    // Trimmed, so a trailing line break in the file does not count toward the length.
    QByteArray key = f.readAll().trimmed();
    // A short key still comes back with the error set; callers test the error, not the key.
    if (key.size() < 16)
        *error = QStringLiteral("the key in %1 must have at least 16 characters").arg(path);
    return key;
}

QByteArray readKey(const OptionValues &o, QString *error)
{
    QByteArray key;
    if (o.isSet(QStringLiteral("api-key-file"))) {
        key = readKeyFile(o.value(QStringLiteral("api-key-file")), error);
        // Only a failure of the file ends here; a key from the environment or endpoints.ini goes
        // through the same 16-character check below.
        if (!error->isEmpty())
            return {};
    } else {
        key = Endpoints::apiKey().toUtf8();
    }
    if (key.size() < 16)
        *error = QStringLiteral("the API key must have at least 16 characters (api-key-file, "
                                "else VARNOCK_API_KEY or ApiKey in endpoints.ini)");
    return key;
}

bool parseListen(const QString &text, QString *host, int *port)
{
    // Splits at the last colon, so "[::1]:8580" gives host "::1" once the brackets are taken off.
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    // No colon, or an empty host as in ":8580", is refused.
    if (colon <= 0)
        return false;
    *host = text.left(colon);
    if (host->startsWith(QLatin1Char('[')) && host->endsWith(QLatin1Char(']')))
        *host = host->mid(1, host->size() - 2);
    bool ok = false;
    *port = text.mid(colon + 1).toInt(&ok);
    // Port 0 passes; an empty or non-numeric port, as in "host:", fails toInt.
    return ok && *port >= 0 && *port <= 65535 && !host->isEmpty();
}

// A whole number option of at least `min`; the message names where a bad value came from.
bool wholeNumber(const OptionValues &o, const QString &name, qint64 min, qint64 *out,
                 QString *error)
{
    bool ok = false;
    *out = o.value(name).toLongLong(&ok);
    // The value must also fit in int, since callers store it in int or size_t fields.
    if (ok && *out >= min && *out <= std::numeric_limits<int>::max())
        return true;
    *error = QStringLiteral("%1 wants a whole number of at least %2").arg(o.origin(name)).arg(min);
    return false;
}

bool number(const OptionValues &o, const QString &name, double min, double *out, QString *error)
{
    bool ok = false;
    *out = o.value(name).toDouble(&ok);
    // There is no upper bound, and fractions such as 1.5 are accepted for the rates and bursts.
    if (ok && *out >= min)
        return true;
    *error = QStringLiteral("%1 wants a number of at least %2").arg(o.origin(name)).arg(min);
    return false;
}

} // namespace

// `error` must be empty on entry, because the key steps below decide failure by whether it is
// empty.
bool readServerOptions(const OptionValues &o, const DbConfig &db, const QString &dataDir,
                       ServerOptions *s, int *connections, QString *error)
{
    if (!parseListen(o.value(QStringLiteral("listen")), &s->host, &s->port)) {
        *error = o.origin(QStringLiteral("listen"))
            + QStringLiteral(" wants host:port, e.g. 127.0.0.1:8580");
        return false;
    }
    qint64 threads = 0, ioThreads = 0, perAddress = 0, maxBody = 0, clientMaxBody = 0;
    qint64 outputBudget = 0, connectionOutput = 0, sendBuffer = 0;
    // The default pool is the processor count, at least 2, on SQLite, else 16; db-connections
    // replaces it only when given.
    qint64 pool = db.dialect == Dialect::Sqlite ? qMax(2, QThread::idealThreadCount()) : 16;
    // Checks run left to right and stop at the first failure, so the error names only that option.
    // The lower bounds are 2 worker threads, 1 KiB bodies, a 1 MiB output budget and 64 KiB per
    // connection.
    if (!wholeNumber(o, QStringLiteral("threads"), 2, &threads, error)
        || !wholeNumber(o, QStringLiteral("io-threads"), 1, &ioThreads, error)
        || !wholeNumber(o, QStringLiteral("connections-per-address"), 1, &perAddress, error)
        || !wholeNumber(o, QStringLiteral("max-body"), 1024, &maxBody, error)
        || !wholeNumber(o, QStringLiteral("client-max-body"), 1024, &clientMaxBody, error)
        || !wholeNumber(o, QStringLiteral("output-budget"), 1 << 20, &outputBudget, error)
        || !wholeNumber(o, QStringLiteral("connection-output"), 64 << 10, &connectionOutput, error)
        || !wholeNumber(o, QStringLiteral("send-buffer"), 0, &sendBuffer, error)
        // SQLite works on this machine's processors: more connections than those only make
        // requests queue inside SQLite instead of in the pool.
        || (o.isSet(QStringLiteral("db-connections"))
            && !wholeNumber(o, QStringLiteral("db-connections"), 1, &pool, error))
        || !number(o, QStringLiteral("write-rate"), 0, &s->writeRate, error)
        || !number(o, QStringLiteral("write-burst"), 1, &s->writeBurst, error)
        || !number(o, QStringLiteral("read-rate"), 0, &s->readRate, error)
        || !number(o, QStringLiteral("read-burst"), 1, &s->readBurst, error))
        return false;
    // Both values are already at most int max, so neither this comparison nor the casts below can
    // overflow.
    if (connectionOutput > outputBudget) {
        *error = o.origin(QStringLiteral("connection-output"))
            + QStringLiteral(" must not exceed the output budget");
        return false;
    }
    s->threads = int(threads);
    s->ioThreads = int(ioThreads);
    s->connectionsPerAddress = int(perAddress);
    s->maxBody = size_t(maxBody);
    s->clientMaxBody = size_t(clientMaxBody);
    s->outputBudget = size_t(outputBudget);
    s->connectionOutput = size_t(connectionOutput);
    s->sendBuffer = int(sendBuffer);
    *connections = int(pool);
    s->dbConnections = int(pool);
    // Each trusted-proxy value is kept as given, whether it comes from the command line or from
    // every matching file line.
    for (const QString &proxy : o.values(QStringLiteral("trusted-proxy")))
        s->trustedProxies.push_back(proxy.toStdString());
    s->apiKey = readKey(o, error);
    if (!error->isEmpty())
        return false;
    if (o.isSet(QStringLiteral("admin-key-file"))) {
        s->adminKey = readKeyFile(o.value(QStringLiteral("admin-key-file")), error);
        // The keys are compared only when the admin file was read without error.
        if (error->isEmpty() && s->adminKey == s->apiKey)
            *error = QStringLiteral("the admin key must differ from the client key");
        if (!error->isEmpty())
            return false;
    }
    // An explicit image-host, even an empty one, wins over endpoints.ini.
    s->imageHost = o.isSet(QStringLiteral("image-host")) ? o.value(QStringLiteral("image-host"))
                                                         : Endpoints::ps4ImageHost();
    const QString log = o.value(QStringLiteral("access-log"));
    // If unset, the log is access.log in the data folder; "off" gives an empty string; anything
    // else, "-" included, is passed on as written.
    s->accessLog = !o.isSet(QStringLiteral("access-log"))
        ? QDir(dataDir).filePath(QStringLiteral("access.log"))
        : log == QLatin1String("off") ? QString()
                                      : log;
    return true;
}

} // namespace recordd
