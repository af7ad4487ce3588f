#pragma once

#include "api/accesspolicy.h"
#include "api/gamecheck.h"
#include "http/httpmessage.h"
#include "http/metrics.h"
#include "http/ratelimiter.h"
#include "store/filestore.h"
#include "store/recordstore.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace recordd {

struct ServerOptions;

// "yyyy-MM-dd HH:mm:ss" of the moment in Tehran.
QString tehranDateTimeText(const QDateTime &moment);

// The API itself, free of any transport: /api/v1/<Entity>[/<id>],
// /api/v1/utils/today, the file entry points (/?entryPoint=image|download&id=...), and for
// operators /healthz and /metrics. handle() may block on the database: the HTTP layer runs it
// on a worker.
class ApiHandler
{
public:
    ApiHandler(RecordStore &records, FileStore &files, const ServerOptions &options,
               Metrics &metrics);

    // utils/today and /metrics need no worker: they touch neither the database nor a file.
    static bool isQuick(const HttpRequest &request);
    // A list read that may answer with more than a hundred records.
    static bool isHeavy(const HttpRequest &request);
    HttpReply handle(const HttpRequest &request);
    // A read past its address's rate, answered without a worker: the 429.
    std::optional<HttpReply> refuseEarly(const HttpRequest &request);

    // What a request is counted under in the metrics: its entity, or "today", "file",
    // "healthz", "metrics"; anything else is "other".
    static std::vector<std::string> metricAreas();
    static std::string_view metricAreaOf(const HttpRequest &request);

private:
    HttpReply list(const EntityDef &entity, const HttpRequest &req, KeyRole role);
    HttpReply getOne(const EntityDef &entity, const std::string &id, KeyRole role);
    HttpReply write(const EntityDef &entity, const std::string &id, const HttpRequest &req,
                    KeyRole role);
    HttpReply serveFile(const HttpRequest &req, bool asDownload);
    HttpReply health(const HttpRequest &req);
    HttpReply metrics(const HttpRequest &req, KeyRole role) const;
    bool admitClientWrite(const EntityDef &entity, const FieldValues &values,
                          const HttpRequest &req, KeyRole role, HttpReply *reply);
    bool admitRead(const HttpRequest &req, KeyRole role);

    RecordStore &m_records;
    FileStore &m_files;
    AccessPolicy m_policy;
    GameCheck m_gameCheck;
    RateLimiter m_clientWrites;
    RateLimiter m_reads;
    std::vector<std::string> m_trustedProxies;
    Metrics &m_metrics;
    std::atomic<bool> m_healthy {true};
};

} // namespace recordd
