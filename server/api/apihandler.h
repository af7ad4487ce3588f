#pragma once

#include "api/accesspolicy.h"
#include "api/gamecheck.h"
#include "http/httpmessage.h"
#include "http/ratelimiter.h"
#include "store/filestore.h"
#include "store/recordstore.h"

#include <QDateTime>
#include <QString>

namespace recordd {

struct ServerOptions;

// "yyyy-MM-dd HH:mm:ss" of the moment in Tehran.
QString tehranDateTimeText(const QDateTime &moment);

// The API itself, free of any transport: /api/v1/<Entity>[/<id>],
// /api/v1/utils/today and the file entry points (/?entryPoint=image|download&id=...).
// handle() may block on the database: the HTTP layer runs it on a worker.
class ApiHandler
{
public:
    ApiHandler(RecordStore &records, FileStore &files, const ServerOptions &options);

    // utils/today needs no worker: it touches neither the database nor a file.
    static bool isQuick(const HttpRequest &request);
    HttpReply handle(const HttpRequest &request);

private:
    HttpReply list(const EntityDef &entity, const HttpRequest &req, KeyRole role);
    HttpReply getOne(const EntityDef &entity, const std::string &id, KeyRole role);
    HttpReply write(const EntityDef &entity, const std::string &id, const HttpRequest &req,
                    KeyRole role);
    HttpReply serveFile(const HttpRequest &req, bool asDownload);
    bool admitCacheWrite(const EntityDef &entity, const FieldValues &values, const HttpRequest &req,
                         KeyRole role, HttpReply *reply);

    RecordStore &m_records;
    FileStore &m_files;
    AccessPolicy m_policy;
    GameCheck m_gameCheck;
    RateLimiter m_cacheWrites;
};

} // namespace recordd
