#pragma once

#include "filestore.h"
#include "recordstore.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

namespace recordd {

struct ServerOptions
{
    QString host = QStringLiteral("127.0.0.1");
    int port = 8580; // 0: any free port
    QByteArray apiKey; // the client key: required for every request but utils/today
    QByteArray adminKey; // optional: every read and write, for remote administration
    QString imageHost; // the catalogue's image host, the one icon address clients may store
    double writeRate = 10; // shared cache writes per second and client address; 0: no limit
    double writeBurst = 100;
    int threads = 128; // one per open keep-alive connection
    size_t maxBody = 1 << 20; // larger request bodies are refused with 413
    QString accessLog; // file, "-" for stderr, empty for none
};

// "yyyy-MM-dd HH:mm:ss" of the moment in Tehran.
QString tehranDateTimeText(const QDateTime &moment);

// The HTTP face of the record server: /api/v1/<Entity>[/<id>], /api/v1/utils/today
// and the file entry points (/?entryPoint=image|download&id=...).
class ApiServer
{
public:
    ApiServer(RecordStore &records, FileStore &files, const ServerOptions &options);
    ~ApiServer();
    ApiServer(const ApiServer &) = delete;
    ApiServer &operator=(const ApiServer &) = delete;

    // Binds the address; returns the port, or -1 with a reason.
    int bind(QString *error);
    // Serves until stop(); returns false when serving could not start.
    bool run();
    void stop();
    bool isRunning() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace recordd
