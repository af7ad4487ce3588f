/*
 * Puts the transport-free ApiHandler on an HttpServer and adds the access log and the metrics.
 * limitsOf turns ServerOptions into HttpLimits, including the early 429 hook and a body limit
 * chosen by key. Private builds options, log, metrics, handler and server in the order they depend
 * on each other. After each reply, its callback counts the request under the handler's area and
 * writes one access-log line. bind must succeed before run serves; stop, also called by the
 * destructor, ends serving.
 */
#include "api/apiserver.h"

#include "api/accesspolicy.h"
#include "api/apihandler.h"
#include "http/accesslog.h"
#include "http/httpserver.h"

#include <algorithm>

namespace recordd {

namespace {

HttpLimits limitsOf(const ServerOptions &o, ApiHandler &handler)
{
    HttpLimits l;
    // The hook holds the handler by reference, so the handler must outlive the HttpServer holding
    // these limits; Private's member order keeps that true.
    l.refuseEarly = [&handler](const HttpRequest &req) { return handler.refuseEarly(req); };
    l.requestTimeout = o.requestTimeout;
    l.idleTimeout = o.idleTimeout;
    l.connectionsPerAddress = o.connectionsPerAddress;
    l.maxBody = o.maxBody;
    // Only the admin key sends large bodies; whoever else sends one is
    // refused from the head, before the body costs memory.
    l.bodyLimit
        = [policy = AccessPolicy(o.apiKey, o.adminKey),
           client = std::min(o.clientMaxBody, o.maxBody), admin = o.maxBody](std::string_view key) {
              // Example with the defaults: an admin key may send up to 1 MiB, any other key or
              // none up to 16 KiB; std::min keeps the client limit at or below maxBody.
              return policy.roleOf(std::string(key)) == KeyRole::Admin ? admin : client;
          };
    l.outputBudget = o.outputBudget;
    l.connectionOutput = o.connectionOutput;
    l.sendBuffer = o.sendBuffer;
    l.ioThreads = o.ioThreads;
    l.workers = o.threads;
    // A quarter of the database's connections at most, so that small
    // requests always find one.
    l.heavyWorkers = std::max(1, std::min(o.threads / 16, o.dbConnections / 4));
    l.trustedProxies = o.trustedProxies;
    return l;
}

} // namespace

// Members are built in declaration order, so metrics exists before the handler takes a reference
// to it. They are destroyed in reverse.
struct ApiServer::Private
{
    ServerOptions options;
    AccessLog accessLog;
    Metrics metrics;
    ApiHandler handler;
    // Last: stopped and joined before the handler it calls goes.
    HttpServer http;

    Private(RecordStore &records, FileStore &files, const ServerOptions &o)
        : options(o)
        , metrics(ApiHandler::metricAreas())
        , handler(records, files, o, metrics)
        , http(
              limitsOf(o, handler), [this](const HttpRequest &req) { return handler.handle(req); },
              &ApiHandler::isQuick,
              [this](const HttpRequest &req, const HttpReply &reply, int status, uint64_t bytes,
                     double ms) {
                  // Milliseconds are divided by 1000, so the metrics receive seconds.
                  metrics.countRequest(metrics.areaOf(ApiHandler::metricAreaOf(req)), req.method,
                                       status, ms / 1000);
                  accessLog.write(req.client, req.method, req.target, status, size_t(bytes), ms,
                                  reply.role, reply.written);
              },
              metrics, &ApiHandler::isHeavy)
    {
        // Each gauge asks the pool when read and holds db by reference, so the record store's
        // database must outlive this server.
        Database &db = records.database();
        const char *help = "Database connections of the pool: open, lent to a request, and the "
                           "most that may be open.";
        metrics.addGauge("varnock_recordd_db_connections", help, "state=\"open\"",
                         [&db] { return double(db.poolUse().open); });
        metrics.addGauge("varnock_recordd_db_connections", help, "state=\"busy\"",
                         [&db] { return double(db.poolUse().busy); });
        metrics.addGauge("varnock_recordd_db_connections", help, "state=\"limit\"",
                         [&db] { return double(db.poolUse().limit); });
        metrics.addGauge("varnock_recordd_output_bytes",
                         "Answer bytes held until their readers take them (the output budget "
                         "closes the slowest readers past its limit).",
                         "", [this] { return double(http.outputHeld()); });
    }
};

ApiServer::ApiServer(RecordStore &records, FileStore &files, const ServerOptions &options)
    : d(std::make_unique<Private>(records, files, options))
{
}

ApiServer::~ApiServer()
{
    // Stops serving before Private's members, which the server's callbacks use, are destroyed.
    stop();
}

int ApiServer::bind(QString *error)
{
    // No key means no request but utils/today could pass, so binding is refused before the log or
    // socket opens.
    if (d->options.apiKey.isEmpty()) {
        *error = QStringLiteral("no API key is configured");
        return -1;
    }
    if (!d->accessLog.open(d->options.accessLog, error))
        return -1;
    std::string reason;
    const int port = d->http.bind(d->options.host.toStdString(), d->options.port, &reason);
    if (port <= 0) {
        *error = QStringLiteral("cannot listen on %1:%2: %3")
                     .arg(d->options.host)
                     .arg(d->options.port)
                     .arg(QString::fromStdString(reason));
        return -1;
    }
    return port;
}

bool ApiServer::run()
{
    return d->http.run();
}

bool ApiServer::isRunning() const
{
    return d->http.isRunning();
}

void ApiServer::reopenAccessLog()
{
    d->accessLog.reopen();
}

Metrics &ApiServer::metrics()
{
    return d->metrics;
}

void ApiServer::stop()
{
    d->http.stop();
}

} // namespace recordd
