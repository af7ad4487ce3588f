/*
 * Turns each parsed HTTP request into a reply. Health, metrics and the Tehran date need no key;
 * files and the /api/v1/<Entity>[/<id>] records need the client or the admin key. handle resolves
 * the key's role once, routes by path and method, and puts the role name on every reply. list,
 * getOne and write consult AccessPolicy, parse the query or JSON body, call RecordStore and map
 * its StoreResult to an HTTP status. Reads are rate-limited only through refuseEarly, never inside
 * handle, and the limiters and the health flag are state shared by all requests.
 */
#include "api/apihandler.h"

#include "api/apiserver.h"

#include "foundation/plaintext.h"

#include <QTimeZone>

#include <cstdio>
#include <cstring>

namespace recordd {

namespace {

using ordered_json = nlohmann::ordered_json;

// Nesting of objects and arrays deeper than this makes parseObject abort the parse.
constexpr int kMaxJsonDepth = 8;
// No entity has a quarter as many fields: a body of more members is refused
// as soon as the parser meets them, before they cost memory (a parsed member
// costs about a hundred bytes, so 1 MiB of short members would cost 10 MB).
constexpr int kMaxJsonMembers = 64;
const char *const kTodayPath = "/api/v1/utils/today";
const char *const kApiPrefix = "/api/v1/";
const char *const kHealthPath = "/healthz";
const char *const kMetricsPath = "/metrics";

// Thrown from the parser callback to stop at once; only parseObject catches these, turning each
// into its own message.
struct TooDeep
{
};

struct TooMany
{
};

HttpReply jsonReply(int status, const ordered_json &body)
{
    HttpReply r;
    r.status = status;
    // Output is compact and not ASCII-escaped; invalid UTF-8 in a value is replaced, so dump does
    // not throw.
    r.body = body.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    return r;
}

HttpReply errorReply(int status, const QString &message)
{
    return jsonReply(status, ordered_json {{"error", message.toStdString()}});
}

HttpReply refused()
{
    return errorReply(403, QStringLiteral("this key may not do that"));
}

HttpReply tooMany(const char *what, const RateLimiter &limiter)
{
    HttpReply reply
        = errorReply(429, QStringLiteral("too many %1; try again later").arg(QLatin1String(what)));
    // The header carries the limiter's own retryAfter value, which HTTP reads as seconds.
    reply.headers.emplace_back("Retry-After", std::to_string(limiter.retryAfter()));
    return reply;
}

// Parses a request body that must be one JSON object of plain members.
bool parseObject(const std::string &body, nlohmann::json *out, QString *error)
{
    // Key and value events are counted together, and a member with a plain value raises one of
    // each. That makes the limit twice kMaxJsonMembers: 64 such members give 128 events and pass,
    // while the 65th member's key is event 129 and aborts.
    int values = 0;
    try {
        *out = nlohmann::json::parse(
            body,
            [&values](int depth, nlohmann::json::parse_event_t event, nlohmann::json &) {
                if (depth > kMaxJsonDepth)
                    throw TooDeep();
                // Members and array elements alike: every value the parser keeps.
                if ((event == nlohmann::json::parse_event_t::key
                     || event == nlohmann::json::parse_event_t::value)
                    && ++values > 2 * kMaxJsonMembers)
                    throw TooMany();
                return true;
            },
            false);
    } catch (const TooDeep &) {
        *error = QStringLiteral("the body is nested too deeply");
        return false;
    } catch (const TooMany &) {
        *error = QStringLiteral("the body has more than %1 members").arg(kMaxJsonMembers);
        return false;
    }
    // Because the last argument of parse turns exceptions off, malformed JSON yields a discarded
    // value instead of throwing.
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

bool readValues(const EntityDef &entity, const std::string &text, FieldValues *values,
                QString *error)
{
    nlohmann::json body;
    if (!parseObject(text, &body, error))
        return false;
    for (auto it = body.begin(); it != body.end(); ++it) {
        const FieldDef *field = entity.field(it.key());
        // A single member the entity lacks rejects the whole body. The name is cut to 64
        // characters so a huge key is not echoed back.
        if (!field) {
            *error
                = QStringLiteral("%1 has no field %2")
                      .arg(QLatin1String(entity.name), QString::fromStdString(it.key()).left(64));
            return false;
        }
        if (field->has(ReadOnly)) // id and time stamps are the server's own
            continue;
        QVariant value;
        // A value the field cannot take fails the whole body, with the message jsonToValue set.
        if (!jsonToValue(*field, it.value(), &value, error))
            return false;
        values->emplace_back(field, value);
    }
    return true;
}

HttpReply answer(StoreResult r, const EntityDef &entity, const std::string &id = std::string())
{
    switch (r.status) {
    case StoreStatus::Ok:
        // A non-empty text is a result the store already rendered, such as a list page; otherwise
        // the JSON value is dumped here.
        if (!r.text.empty()) {
            // A page can be large: moved, and cut to its size, since it may wait
            // long for a slow reader (a text grown by appending has up to twice
            // its size in capacity).
            HttpReply reply;
            reply.body = std::move(r.text);
            // The body is shrunk only with more than an eighth of slack: 800 KB in 1.6 MB of
            // capacity is shrunk, while 800 KB in 850 KB is left as it is.
            if (reply.body.capacity() > reply.body.size() + reply.body.size() / 8)
                reply.body.shrink_to_fit();
            return reply;
        }
        return jsonReply(200, r.value);
    case StoreStatus::NotFound:
        return errorReply(
            404,
            QStringLiteral("no %1 with id %2")
                .arg(QLatin1String(entity.name), QString::fromStdString(id.substr(0, 64))));
    case StoreStatus::Conflict:
        return errorReply(409, r.message);
    case StoreStatus::Invalid:
        return errorReply(400, r.message);
    case StoreStatus::Failed:
        break;
    }
    // Failed gives a generic 500, so no store detail reaches the client.
    return errorReply(500, QStringLiteral("internal error"));
}

QString entityMissing(const std::string &name)
{
    return QStringLiteral("unknown entity %1").arg(QString::fromStdString(name).left(64));
}

std::string param(const HttpRequest &req, const char *name)
{
    const auto it = req.params.find(name);
    return it == req.params.end() ? std::string() : it->second;
}

// Loopback only: behind a load balancer that is not a trusted proxy every client would look
// local, so "local" is never widened to the machine's other addresses.
bool isLoopback(const std::string &address)
{
    // A prefix test (rfind at 0) matching any 127.x.x.x address, IPv6 ::1, and IPv4-mapped
    // addresses such as ::ffff:127.0.0.1.
    return address.rfind("127.", 0) == 0 || address == "::1"
        || address.rfind("::ffff:127.", 0) == 0;
}

} // namespace

QString tehranDateTimeText(const QDateTime &moment)
{
    // Iran has kept +03:30 all year since 2022; the fixed offset is the
    // fallback for a system without time zone data.
    static const QTimeZone tehran = [] {
        QTimeZone tz(QByteArrayLiteral("Asia/Tehran"));
        return tz.isValid() ? tz : QTimeZone(3 * 3600 + 30 * 60);
    }();
    return moment.toTimeZone(tehran).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The stores and metrics are held by reference, so they must outlive the handler. Both limiters
// take their rate and burst from the options.
ApiHandler::ApiHandler(RecordStore &records, FileStore &files, const ServerOptions &options,
                       Metrics &metrics)
    : m_records(records)
    , m_files(files)
    , m_policy(options.apiKey, options.adminKey)
    , m_gameCheck(QUrl(options.imageHost))
    , m_clientWrites(options.writeRate, options.writeBurst)
    , m_reads(options.readRate, options.readBurst)
    , m_trustedProxies(options.trustedProxies)
    , m_metrics(metrics)
{
}

// These two paths need no key and no record store work.
bool ApiHandler::isQuick(const HttpRequest &request)
{
    return request.path == kTodayPath || request.path == kMetricsPath;
}

// These are the areas metricAreaOf can return for a known request: one per entity plus the four
// fixed names.
std::vector<std::string> ApiHandler::metricAreas()
{
    std::vector<std::string> areas;
    for (const EntityDef &entity : entities())
        areas.emplace_back(entity.name);
    for (const char *area : {"today", "file", "healthz", "metrics"})
        areas.emplace_back(area);
    return areas;
}

std::string_view ApiHandler::metricAreaOf(const HttpRequest &request)
{
    const std::string_view path = request.path;
    if (path == kTodayPath)
        return "today";
    if (path == "/")
        return "file";
    if (path == kHealthPath)
        return "healthz";
    if (path == kMetricsPath)
        return "metrics";
    const std::string_view prefix = kApiPrefix;
    if (path.substr(0, prefix.size()) != prefix)
        return "other";
    const std::string_view rest = path.substr(prefix.size());
    // This is the first segment after the prefix, e.g. "CGame" for /api/v1/CGame/abc. The view
    // points into request.path, so it must not outlive the request.
    return rest.substr(0, rest.find('/')); // an unknown name is counted as "other"
}

// 200 while the database answers; a load balancer or systemd takes the instance out on 503.
HttpReply ApiHandler::health(const HttpRequest &req)
{
    if (req.method != "GET" && req.method != "HEAD")
        return errorReply(405, QStringLiteral("method not allowed"));
    QString error;
    const bool up = m_records.database().ping(&error);
    // Said once per change, not on every probe; the reason stays off the open endpoint.
    if (m_healthy.exchange(up) != up) {
        std::fprintf(stderr, "varnock-recordd: %s\n",
                     up ? "the database answers again"
                        : qPrintable(QStringLiteral("the database does not answer: ") + error));
    }
    return up ? jsonReply(200, ordered_json {{"status", "ok"}})
              : jsonReply(503, ordered_json {{"status", "the database does not answer"}});
}

HttpReply ApiHandler::metrics(const HttpRequest &req, KeyRole role) const
{
    if (req.method != "GET" && req.method != "HEAD")
        return errorReply(405, QStringLiteral("method not allowed"));
    // Without the admin key, only a loopback peer may read metrics.
    if (role != KeyRole::Admin && !isLoopback(req.client))
        return errorReply(403, QStringLiteral("metrics need the admin key or a local address"));
    HttpReply reply;
    reply.contentType = "text/plain; version=0.0.4; charset=utf-8";
    reply.body = m_metrics.render();
    return reply;
}

// Heavy means a list read that may return more than 100 records: a GET on an entity whose query
// parses with maxSize above 100.
bool ApiHandler::isHeavy(const HttpRequest &req)
{
    if (req.method != "GET" || req.path.compare(0, std::strlen(kApiPrefix), kApiPrefix) != 0)
        return false;
    const EntityDef *entity
        = findEntity(std::string_view(req.path).substr(std::strlen(kApiPrefix)));
    ListQuery query;
    QString error;
    if (!entity || !ListQuery::parse(*entity, req.params, &query, &error))
        return false;
    if (query.maxSize <= 100)
        return false;
    // A lookup by a unique field finds a record per value at most.
    for (const WhereItem &w : query.where) {
        if (entity->uniqueField && std::strcmp(w.field->name, entity->uniqueField) == 0
            && (w.type == Condition::Equals || (w.type == Condition::In && w.values.size() <= 100)))
            return false;
    }
    return true;
}

std::optional<HttpReply> ApiHandler::refuseEarly(const HttpRequest &req)
{
    // Only GET and HEAD are limited here, and never the health and metrics probes; client writes
    // are limited in admitClientWrite.
    if ((req.method != "GET" && req.method != "HEAD") || req.path == kHealthPath
        || req.path == kMetricsPath)
        return std::nullopt;
    const KeyRole role = m_policy.roleOf(req.apiKey);
    if (admitRead(req, role))
        return std::nullopt;
    m_metrics.countRateLimited(Metrics::Limited::Read);
    HttpReply reply = tooMany("requests", m_reads);
    reply.role = roleName(role);
    return reply;
}

HttpReply ApiHandler::handle(const HttpRequest &req)
{
    const KeyRole role = m_policy.roleOf(req.apiKey);
    HttpReply reply = [&] {
        const bool read = req.method == "GET" || req.method == "HEAD";
        const bool change = req.method == "POST" || req.method == "PUT" || req.method == "PATCH";
        // Routes are checked in this order: the method, then the keyless health, metrics and today
        // paths, then the key. So only file and record requests get 401 without a key.
        if (!read && !change)
            return errorReply(405, QStringLiteral("method not allowed"));
        if (req.path == kHealthPath)
            return health(req);
        if (req.path == kMetricsPath)
            return metrics(req, role);
        if (req.path == kTodayPath) {
            if (!read)
                return errorReply(405, QStringLiteral("method not allowed"));
            const QString now = tehranDateTimeText(QDateTime::currentDateTimeUtc());
            return jsonReply(200, ordered_json {{"currentDateTehran", now.toStdString()}});
        }
        if (role == KeyRole::None)
            return errorReply(401, QStringLiteral("a valid x-api-key header is required"));
        if (req.path == "/") {
            const std::string entry = param(req, "entryPoint");
            if (read && (entry == "image" || entry == "download"))
                return serveFile(req, entry == "download");
            return errorReply(404, QStringLiteral("not found"));
        }
        if (req.path.compare(0, std::strlen(kApiPrefix), kApiPrefix) != 0)
            return errorReply(404, QStringLiteral("not found"));
        // <Entity> or <Entity>/<id>
        const std::string rest = req.path.substr(std::strlen(kApiPrefix));
        const size_t slash = rest.find('/');
        const std::string name = rest.substr(0, slash);
        const std::string id = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        // /api/v1/CGame lists and /api/v1/CGame/abc reads or writes abc. An empty name,
        // /api/v1/CGame/ (empty id) and /api/v1/CGame/a/b are all 404.
        if (name.empty() || id.find('/') != std::string::npos
            || (slash != std::string::npos && id.empty()))
            return errorReply(404, QStringLiteral("not found"));
        const EntityDef *entity = findEntity(name);
        if (!entity)
            return errorReply(404, entityMissing(name));
        if (read)
            return id.empty() ? list(*entity, req, role) : getOne(*entity, id, role);
        // POST creates only without an id; PUT and PATCH update only with an id.
        if ((req.method == "POST") != id.empty())
            return errorReply(405, QStringLiteral("method not allowed"));
        return write(*entity, id, req, role);
    }();
    reply.role = roleName(role);
    return reply;
}

HttpReply ApiHandler::list(const EntityDef &entity, const HttpRequest &req, KeyRole role)
{
    if (!AccessPolicy::mayRead(role, entity))
        return refused();
    ListQuery query;
    QString error;
    if (!ListQuery::parse(entity, req.params, &query, &error))
        return errorReply(400, error);
    return answer(m_records.list(query, RecordStore::ListForm::Text), entity);
}

HttpReply ApiHandler::getOne(const EntityDef &entity, const std::string &id, KeyRole role)
{
    if (!AccessPolicy::mayRead(role, entity))
        return refused();
    // An id not in record id form gives 404 without a store query.
    if (!isRecordId(id))
        return answer(StoreResult {StoreStatus::NotFound, {}, {}, {}}, entity, id);
    return answer(m_records.get(entity, QString::fromStdString(id)), entity, id);
}

HttpReply ApiHandler::write(const EntityDef &entity, const std::string &id, const HttpRequest &req,
                            KeyRole role)
{
    const bool create = id.empty();
    if (create && !AccessPolicy::mayCreate(role, entity))
        return refused();
    QString field;
    // A malformed id still goes through the policy first, with no values, so a key that may not
    // update this entity gets 403 rather than 404.
    if (!create && !isRecordId(id)) {
        if (!AccessPolicy::mayUpdate(role, entity, {}, &field))
            return refused();
        return answer(StoreResult {StoreStatus::NotFound, {}, {}, {}}, entity, id);
    }
    FieldValues values;
    QString error;
    if (!readValues(entity, req.body, &values, &error))
        return errorReply(400, error);
    // Control characters are stripped from the client's readable text fields before the store sees
    // them; admin values are stored as sent.
    if (role == KeyRole::Client) {
        for (auto &[field, value] : values) {
            if (field->has(Readable) && !value.isNull())
                value = withoutControlCharacters(value.toString());
        }
    }
    // This check runs after parsing so it sees which fields the body sets. An empty field name
    // means the role may not update this entity at all.
    if (!create && !AccessPolicy::mayUpdate(role, entity, values, &field))
        return field.isEmpty()
            ? refused()
            : errorReply(403, QStringLiteral("this key may not change %1").arg(field));
    HttpReply reply;
    // The policy and the body are checked before the limiter, so a refused or malformed write
    // takes no token from the address.
    if (!admitClientWrite(entity, values, req, role, &reply))
        return reply;
    reply = create
        ? answer(m_records.create(entity, values), entity)
        : answer(m_records.update(entity, QString::fromStdString(id), values), entity, id);
    // On success the body is parsed back to record the written entity and id, e.g. "CGame/abc"; a
    // body without a string id leaves written empty.
    if (reply.status == 200) {
        const nlohmann::json written = nlohmann::json::parse(reply.body, nullptr, false);
        if (written.is_object() && written.contains("id") && written["id"].is_string())
            reply.written = std::string(entity.name) + '/' + written["id"].get<std::string>();
    }
    return reply;
}

// The client key's writes: shared cache records well-formed, and cache
// records and usage reports together not faster than the limit per address
// (reports would fill the disk as readily as cache records).
bool ApiHandler::admitClientWrite(const EntityDef &entity, const FieldValues &values,
                                  const HttpRequest &req, KeyRole role, HttpReply *reply)
{
    if (role != KeyRole::Client)
        return true;
    QString error;
    // Only CGame bodies go through m_gameCheck, and a failed check is refused before a write token
    // is taken.
    if (std::strcmp(entity.name, "CGame") == 0 && !m_gameCheck.check(values, &error)) {
        *reply = errorReply(400, error);
        return false;
    }
    // Cache records and reports draw from one limit per client address.
    if (!m_clientWrites.take(req.client)) {
        m_metrics.countRateLimited(Metrics::Limited::Write);
        *reply = tooMany("writes", m_clientWrites);
        return false;
    }
    return true;
}

// Reads are limited per client address too, but not for the admin key, nor
// for a trusted proxy that named no client (its own checks, say).
bool ApiHandler::admitRead(const HttpRequest &req, KeyRole role)
{
    if (role == KeyRole::Admin)
        return true;
    // A request whose client is a trusted proxy's own address skips the read limit.
    for (const std::string &proxy : m_trustedProxies) {
        if (proxy == req.client)
            return true;
    }
    return m_reads.take(req.client);
}

HttpReply ApiHandler::serveFile(const HttpRequest &req, bool asDownload)
{
    StoredFile file;
    const QString id = QString::fromStdString(param(req, "id"));
    // An unknown id gets no body source from the store, which becomes a 404.
    std::shared_ptr<BodySource> bytes = m_files.open(id, &file);
    if (!bytes)
        return errorReply(404, QStringLiteral("no file with id %1").arg(id.left(64)));
    HttpReply reply;
    reply.file = std::move(bytes);
    reply.contentType
        = file.type.isEmpty() ? std::string("application/octet-stream") : file.type.toStdString();
    if (asDownload) {
        // The stored name passes through FileStore::safeFileName before it goes into the quoted
        // filename.
        reply.headers.emplace_back("Content-Disposition",
                                   "attachment; filename=\""
                                       + FileStore::safeFileName(file.name).toStdString() + "\"");
    }
    // nosniff keeps browsers to the declared type: the stored one, or application/octet-stream
    // when none is stored.
    reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
    return reply;
}

} // namespace recordd
