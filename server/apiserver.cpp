/*
 * Builds the HTTP front of the record service on the httplib server, answering in JSON. It has
 * routes to list, read, create and update records of known entities, to serve stored files and to
 * give the Tehran date. Every request first passes the pre-routing handler, which stores its start
 * time and the role of its x-api-key in thread-local state. The handlers and the logger later read
 * that state on the same pool thread. Handlers resolve the entity, ask AccessPolicy, parse the
 * query or body, and pass RecordStore's result to answer, which maps statuses onto HTTP codes.
 * bind must succeed before run.
 */
#include "apiserver.h"

#include "accesslog.h"
#include "accesspolicy.h"
#include "gamecheck.h"
#include "ratelimiter.h"

#include <QTimeZone>

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace recordd {

namespace {

using ordered_json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Checked in the parser's callback, so a body nested deeper than 8 levels is refused before it is
// fully built.
constexpr int kMaxJsonDepth = 8;
const char *const kTodayPath = "/api/v1/utils/today";
const char *const kJsonType = "application/json; charset=utf-8";

// Start of the request the current pool thread serves (one connection per thread).
thread_local const httplib::Request *t_request = nullptr;
// Set by the pre-routing handler and read by the logger to time the request.
thread_local Clock::time_point t_started;
// The role that the pre-routing handler found for this request's key; handlers and the logger read
// it on the same thread.
thread_local KeyRole t_role = KeyRole::None;
thread_local std::string t_written; // "CGame/<id>" after a write, for the access log

// Thrown from the parse callback to end parsing at once; parseObject catches it.
struct TooDeep
{
};

void sendJson(httplib::Response &res, int status, const ordered_json &body)
{
    res.status = status;
    // The replace handler turns invalid UTF-8 in strings into replacement characters instead of
    // throwing while the body is written.
    res.set_content(body.dump(-1, ' ', false, ordered_json::error_handler_t::replace), kJsonType);
}

void sendError(httplib::Response &res, int status, const QString &message)
{
    sendJson(res, status, ordered_json {{"error", message.toStdString()}});
}

// Parses a request body that must be one JSON object of plain members.
bool parseObject(const std::string &body, nlohmann::json *out, QString *error)
{
    // Exceptions are turned off for syntax errors, which leave a discarded value instead, so only
    // TooDeep is caught here.
    try {
        *out = nlohmann::json::parse(
            body,
            [](int depth, nlohmann::json::parse_event_t, nlohmann::json &) {
                if (depth > kMaxJsonDepth)
                    throw TooDeep();
                return true;
            },
            false);
    } catch (const TooDeep &) {
        *error = QStringLiteral("the body is nested too deeply");
        return false;
    }
    if (out->is_discarded()) {
        *error = QStringLiteral("the body is not valid JSON");
        return false;
    }
    if (!out->is_object()) {
        *error = QStringLiteral("the body must be a JSON object");
        return false;
    }
    return true;
}

QString entityMissing(const std::string &name)
{
    // The echoed name is cut to 64 characters, so a long path is not mirrored back in full.
    return QStringLiteral("unknown entity %1").arg(QString::fromStdString(name).left(64));
}

} // namespace

QString tehranDateTimeText(const QDateTime &moment)
{
    // Iran has kept +03:30 all year since 2022; the fixed offset is the
    // fallback for a system without time zone data.
    static const QTimeZone tehran = [] {
        QTimeZone tz(QByteArrayLiteral("Asia/Tehran"));
        // Built once on first use; the fallback is 3 * 3600 + 30 * 60 = 12600 seconds east of UTC.
        return tz.isValid() ? tz : QTimeZone(3 * 3600 + 30 * 60);
    }();
    // The text carries no offset suffix; it is the wall-clock time in that zone.
    return moment.toTimeZone(tehran).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Holds the server's collaborators and its httplib instance. Members are initialised in
// declaration order, and the policy, game check and write limiter are all built from the options.
struct ApiServer::Private
{
    RecordStore &records;
    FileStore &files;
    ServerOptions options;
    AccessPolicy policy;
    GameCheck gameCheck;
    RateLimiter cacheWrites;
    httplib::Server http;
    AccessLog accessLog;
    int listenSocket = -1;

    Private(RecordStore &r, FileStore &f, const ServerOptions &o)
        : records(r)
        , files(f)
        , options(o)
        , policy(o.apiKey, o.adminKey)
        , gameCheck(QUrl(o.imageHost))
        , cacheWrites(o.writeRate, o.writeBurst)
    {
    }

    void refuse(httplib::Response &res)
    {
        sendError(res, 403, QStringLiteral("this key may not do that"));
    }

    // The client key's writes into the shared cache: well-formed, and not
    // faster than the limit per address.
    bool admitCacheWrite(const EntityDef &entity, const FieldValues &values,
                         const httplib::Request &req, httplib::Response &res)
    {
        // Only the client key writing CGame is checked. The limiter is consulted only after the
        // values pass GameCheck, so a malformed body gets 400 before any rate decision.
        if (t_role != KeyRole::Client || std::strcmp(entity.name, "CGame") != 0)
            return true;
        QString error;
        if (!gameCheck.check(values, &error)) {
            sendError(res, 400, error);
            return false;
        }
        if (!cacheWrites.take(req.remote_addr)) {
            sendError(res, 429, QStringLiteral("too many writes; try again later"));
            res.set_header("Retry-After", std::to_string(cacheWrites.retryAfter()));
            return false;
        }
        return true;
    }

    void noteWrite(const EntityDef &entity, const httplib::Response &res)
    {
        // Reads the id back from the body just sent, and only for a 200. This lets the access log
        // name the written record; a body without a string id leaves t_written empty.
        if (res.status != 200)
            return;
        const nlohmann::json answer = nlohmann::json::parse(res.body, nullptr, false);
        if (answer.is_object() && answer.contains("id") && answer["id"].is_string())
            t_written = std::string(entity.name) + '/' + answer["id"].get<std::string>();
    }

    // Reads the body through the limit whatever its framing: the library checks
    // a declared Content-Length itself, but not chunked or compressed bodies.
    bool readBody(const httplib::Request &req, const httplib::ContentReader &reader,
                  std::string *body, httplib::Response &res)
    {
        bool tooLarge = false;
        const bool complete = reader([&](const char *data, size_t length) {
            // The sum is checked before appending, so body never grows past maxBody; returning
            // false stops the reader.
            if (body->size() + length > options.maxBody) {
                tooLarge = true;
                return false;
            }
            body->append(data, length);
            return true;
        });
        // The library stops at the limit on its own for a declared length.
        if (tooLarge
            || (!complete && req.get_header_value<uint64_t>("Content-Length") > options.maxBody)) {
            sendError(res, 413, QStringLiteral("the request body is too large"));
            // The rest of the refused body stays unread, so the connection is not reused for
            // another request.
            res.set_header("Connection", "close");
            return false;
        }
        // Any other incomplete read, such as a dropped connection, is answered 400.
        if (!complete) {
            sendError(res, 400, QStringLiteral("the request body could not be read"));
            return false;
        }
        return true;
    }

    bool readValues(const EntityDef &entity, const httplib::Request &req,
                    const httplib::ContentReader &reader, FieldValues *values,
                    httplib::Response &res)
    {
        std::string text;
        if (!readBody(req, reader, &text, res))
            return false;
        nlohmann::json body;
        QString error;
        if (!parseObject(text, &body, &error)) {
            sendError(res, 400, error);
            return false;
        }
        for (auto it = body.begin(); it != body.end(); ++it) {
            const FieldDef *field = entity.field(it.key());
            // An unknown member refuses the whole body, naming it cut to 64 characters.
            if (!field) {
                sendError(res, 400,
                          QStringLiteral("%1 has no field %2")
                              .arg(QLatin1String(entity.name),
                                   QString::fromStdString(it.key()).left(64)));
                return false;
            }
            if (field->has(ReadOnly)) // id and time stamps are the server's own
                continue;
            QVariant value;
            // Each member is converted to its field's type and appended in the parsed object's key
            // order.
            if (!jsonToValue(*field, it.value(), &value, &error)) {
                sendError(res, 400, error);
                return false;
            }
            values->emplace_back(field, value);
        }
        return true;
    }

    void answer(httplib::Response &res, const StoreResult &r, const EntityDef &entity,
                const std::string &id = std::string())
    {
        // An Ok result with prebuilt text is sent as it is; otherwise its JSON value is
        // serialised. Failed, and any status not listed, ends in a 500.
        switch (r.status) {
        case StoreStatus::Ok:
            if (!r.text.empty()) {
                res.status = 200;
                res.set_content(r.text, kJsonType);
                return;
            }
            sendJson(res, 200, r.value);
            return;
        case StoreStatus::NotFound:
            sendError(res, 404,
                      QStringLiteral("no %1 with id %2")
                          .arg(QLatin1String(entity.name), QString::fromStdString(id)));
            return;
        case StoreStatus::Conflict:
            sendError(res, 409, r.message);
            return;
        case StoreStatus::Invalid:
            sendError(res, 400, r.message);
            return;
        case StoreStatus::Failed:
            break;
        }
        sendError(res, 500, QStringLiteral("internal error"));
    }

    void serveFile(const httplib::Request &req, httplib::Response &res, bool asDownload)
    {
        StoredFile file;
        QString path;
        const QString id = QString::fromStdString(req.get_param_value("id"));
        // Both an unknown id and a file that cannot be opened answer 404.
        if (!files.find(id, &file, &path)) {
            sendError(res, 404, QStringLiteral("no file with id %1").arg(id.left(64)));
            return;
        }
        // The stream is shared with the content provider, which runs after this handler returns
        // and keeps the file open until the response is done.
        auto stream = std::make_shared<std::ifstream>(path.toStdString(), std::ios::binary);
        if (!*stream) {
            sendError(res, 404, QStringLiteral("no file with id %1").arg(id));
            return;
        }
        if (asDownload) {
            // The stored name passes through FileStore::safeFileName before it goes between the
            // quotes.
            res.set_header("Content-Disposition",
                           "attachment; filename=\""
                               + FileStore::safeFileName(file.name).toStdString() + "\"");
        }
        res.set_header("X-Content-Type-Options", "nosniff");
        const std::string type = file.type.isEmpty() ? std::string("application/octet-stream")
                                                     : file.type.toStdString();
        // Each call seeks to the requested offset, first clearing end and fail flags left by an
        // earlier read, and sends at most 65536 bytes. A 150000-byte file therefore needs at least
        // three calls, and a read of nothing returns false to end the response.
        res.set_content_provider(size_t(file.size), type,
                                 [stream](size_t offset, size_t length, httplib::DataSink &sink) {
                                     char buffer[1 << 16];
                                     stream->clear();
                                     stream->seekg(std::streamoff(offset));
                                     const size_t want = std::min(length, sizeof buffer);
                                     stream->read(buffer, std::streamsize(want));
                                     const std::streamsize got = stream->gcount();
                                     if (got <= 0)
                                         return false;
                                     return sink.write(buffer, size_t(got));
                                 });
    }

    void setUp()
    {
        // The pool size comes from options.threads. The payload limit matches maxBody, so the
        // library itself refuses a declared length beyond it.
        http.new_task_queue = [n = options.threads] { return new httplib::ThreadPool(size_t(n)); };
        http.set_payload_max_length(options.maxBody);
        http.set_keep_alive_max_count(100000);
        http.set_tcp_nodelay(true);
        // The accept loop polls with this time-out; the library's default of 0
        // on Linux makes it spin a whole core while idle.
        http.set_idle_interval(0, 200000);
        // Records the listening socket so that bind can listen on it again with a larger backlog.
        http.set_socket_options([this](socket_t sock) {
            httplib::default_socket_options(sock);
            listenSocket = sock;
        });

        // Runs before routing on every request and resets the thread-local state left by the
        // previous request on this thread. The today path is the only one served without a valid
        // key.
        http.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
            t_request = &req;
            t_started = Clock::now();
            t_written.clear();
            t_role = policy.roleOf(req.get_header_value("x-api-key"));
            if (req.path == kTodayPath)
                return httplib::Server::HandlerResponse::Unhandled;
            if (t_role == KeyRole::None) {
                sendError(res, 401, QStringLiteral("a valid x-api-key header is required"));
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });

        http.set_logger([this](const httplib::Request &req, const httplib::Response &res) {
            // The duration is measured only when the stored start belongs to this request;
            // otherwise 0 is logged. Streamed responses report content_length_, others their body
            // size.
            const double ms = t_request == &req
                ? std::chrono::duration<double, std::milli>(Clock::now() - t_started).count()
                : 0.0;
            t_request = nullptr;
            accessLog.write(req.remote_addr, req.method, req.target, res.status,
                            res.content_length_ ? res.content_length_ : res.body.size(), ms,
                            roleName(t_role), t_written);
        });

        http.set_error_handler([](const httplib::Request &, httplib::Response &res) {
            // A handler that already wrote a body keeps it; only bare statuses get a JSON message.
            if (!res.body.empty())
                return;
            const char *text = res.status == 404 ? "not found"
                : res.status == 413              ? "the request body is too large"
                : res.status == 400              ? "malformed request"
                : res.status == 405              ? "method not allowed"
                                                 : "request failed";
            sendError(res, res.status, QString::fromLatin1(text));
        });

        http.set_exception_handler(
            [](const httplib::Request &, httplib::Response &res, std::exception_ptr ep) {
                try {
                    if (ep)
                        std::rethrow_exception(ep);
                } catch (const std::exception &e) {
                    std::fprintf(stderr, "varnock-recordd: request failed: %s\n", e.what());
                } catch (...) {
                    std::fprintf(stderr, "varnock-recordd: request failed\n");
                }
                // Headers are cleared so that nothing a handler had set, such as a download
                // disposition, goes out with the 500.
                res.headers.clear();
                sendError(res, 500, QStringLiteral("internal error"));
            });

        // Registered before the entity routes because httplib tries patterns in registration
        // order, and this path would also match the entity-and-id pattern.
        http.Get(kTodayPath, [](const httplib::Request &, httplib::Response &res) {
            const QString now = tehranDateTimeText(QDateTime::currentDateTimeUtc());
            sendJson(res, 200, ordered_json {{"currentDateTehran", now.toStdString()}});
        });

        // Lists records: query parameters pass through ListQuery::parse, and RecordStore returns
        // ready JSON text.
        http.Get(R"(/api/v1/([^/]+))", [this](const httplib::Request &req, httplib::Response &res) {
            const EntityDef *entity = findEntity(req.matches[1].str());
            if (!entity)
                return sendError(res, 404, entityMissing(req.matches[1].str()));
            if (!AccessPolicy::mayRead(t_role, *entity))
                return refuse(res);
            ListQuery query;
            QString error;
            if (!ListQuery::parse(*entity, req.params, &query, &error))
                return sendError(res, 400, error);
            answer(res, records.list(query, RecordStore::ListForm::Text), *entity);
        });

        http.Get(R"(/api/v1/([^/]+)/([^/]+))",
                 [this](const httplib::Request &req, httplib::Response &res) {
                     const EntityDef *entity = findEntity(req.matches[1].str());
                     if (!entity)
                         return sendError(res, 404, entityMissing(req.matches[1].str()));
                     if (!AccessPolicy::mayRead(t_role, *entity))
                         return refuse(res);
                     const std::string id = req.matches[2].str();
                     // A malformed id gets 404 without reaching the store, echoed cut to 64
                     // characters.
                     if (!isRecordId(id))
                         return answer(res, StoreResult {StoreStatus::NotFound, {}, {}, {}},
                                       *entity, id.substr(0, 64));
                     answer(res, records.get(*entity, QString::fromStdString(id)), *entity, id);
                 });

        const auto create = [this](const httplib::Request &req, httplib::Response &res,
                                   const httplib::ContentReader &reader) {
            const EntityDef *entity = findEntity(req.matches[1].str());
            if (!entity)
                return sendError(res, 404, entityMissing(req.matches[1].str()));
            // Permission is checked before the body is read, so a refused create never reads it.
            if (!AccessPolicy::mayCreate(t_role, *entity))
                return refuse(res);
            FieldValues values;
            if (!readValues(*entity, req, reader, &values, res)
                || !admitCacheWrite(*entity, values, req, res))
                return;
            answer(res, records.create(*entity, values), *entity);
            // Runs after answer so that it can take the new id from the response body.
            noteWrite(*entity, res);
        };
        http.Post(R"(/api/v1/([^/]+))", httplib::Server::HandlerWithContentReader(create));

        const auto update = [this](const httplib::Request &req, httplib::Response &res,
                                   const httplib::ContentReader &reader) {
            const EntityDef *entity = findEntity(req.matches[1].str());
            if (!entity)
                return sendError(res, 404, entityMissing(req.matches[1].str()));
            const std::string id = req.matches[2].str();
            if (!isRecordId(id))
                return answer(res, StoreResult {StoreStatus::NotFound, {}, {}, {}}, *entity,
                              id.substr(0, 64));
            FieldValues values;
            if (!readValues(*entity, req, reader, &values, res))
                return;
            QString field;
            // Unlike create, this check needs the parsed values, since mayUpdate can refuse single
            // fields, so the body is read first.
            if (!AccessPolicy::mayUpdate(t_role, *entity, values, &field))
                return sendError(res, 403,
                                 field.isEmpty()
                                     ? QStringLiteral("this key may not do that")
                                     : QStringLiteral("this key may not change %1").arg(field));
            if (!admitCacheWrite(*entity, values, req, res))
                return;
            answer(res, records.update(*entity, QString::fromStdString(id), values), *entity, id);
            noteWrite(*entity, res);
        };
        http.Put(R"(/api/v1/([^/]+)/([^/]+))", httplib::Server::HandlerWithContentReader(update));
        // PUT and PATCH share one handler.
        http.Patch(R"(/api/v1/([^/]+)/([^/]+))", httplib::Server::HandlerWithContentReader(update));

        // Files are served from the root path, chosen by entryPoint: image inline, download as an
        // attachment. The key check in pre-routing still applies.
        http.Get("/", [this](const httplib::Request &req, httplib::Response &res) {
            const std::string entry = req.get_param_value("entryPoint");
            if (entry == "image")
                return serveFile(req, res, false);
            if (entry == "download")
                return serveFile(req, res, true);
            sendError(res, 404, QStringLiteral("not found"));
        });
    }
};

ApiServer::ApiServer(RecordStore &records, FileStore &files, const ServerOptions &options)
    : d(std::make_unique<Private>(records, files, options))
{
    // All routes and handlers are installed here, once, before bind.
    d->setUp();
}

ApiServer::~ApiServer()
{
    stop();
}

int ApiServer::bind(QString *error)
{
    // Refused before the access log is opened or any port is bound.
    if (d->options.apiKey.isEmpty()) {
        *error = QStringLiteral("no API key is configured");
        return -1;
    }
    if (!d->accessLog.open(d->options.accessLog, error))
        return -1;
    const std::string host = d->options.host.toStdString();
    int port = d->options.port;
    // Port 0 asks for any free port, and the port chosen is returned.
    if (port == 0) {
        port = d->http.bind_to_any_port(host);
    } else if (!d->http.bind_to_port(host, port)) {
        port = -1;
    }
    if (port <= 0) {
        *error = QStringLiteral("cannot listen on %1:%2").arg(d->options.host).arg(d->options.port);
        return -1;
    }
    // The library listens with a backlog of 5; many clients connecting at once
    // would wait for SYN retries. Listening again only raises the backlog.
    if (d->listenSocket >= 0)
        ::listen(d->listenSocket, SOMAXCONN);
    return port;
}

bool ApiServer::run()
{
    // Blocks while serving requests until stop is called.
    return d->http.listen_after_bind();
}

bool ApiServer::isRunning() const
{
    return d->http.is_running();
}

void ApiServer::stop()
{
    // Does nothing when the server is not running, so the destructor may call it after an earlier
    // stop.
    if (d->http.is_running())
        d->http.stop();
}

} // namespace recordd
