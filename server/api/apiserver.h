#pragma once

#include "http/metrics.h"
#include "store/filestore.h"
#include "store/recordstore.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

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
    double readRate = 50; // reads per second and client address; 0: no limit
    double readBurst = 400;
    int threads = 64; // workers that run requests on the database
    int dbConnections = 16; // the database connections those workers share
    int ioThreads = 2; // threads that read requests and write answers
    size_t maxBody = 1 << 20; // larger request bodies are refused with 413
    // The client key (and no key) may send no more: the largest record it may
    // write is 6.4 KB, 12.7 KB with every character escaped.
    size_t clientMaxBody = size_t(16) * 1024;
    // Answer bytes that connections hold until their readers take them; past
    // it the slowest readers are closed first.
    size_t outputBudget = size_t(256) << 20;
    size_t connectionOutput = size_t(16) << 20; // the largest answer one connection holds
    int sendBuffer = 0; // the kernel's send buffer per connection; 0: the system's tuning
    std::chrono::milliseconds requestTimeout {10000}; // head and body of one request
    std::chrono::milliseconds idleTimeout {5000}; // keep-alive connections without a request
    int connectionsPerAddress = 256;
    std::vector<std::string> trustedProxies; // load balancers whose X-Forwarded-For counts
    QString accessLog; // file, "-" for stderr, empty for none
};

// The HTTP face of the record server: the API of ApiHandler on an HttpServer,
// with the access log.
class ApiServer
{
public:
    ApiServer(RecordStore &records, FileStore &files, const ServerOptions &options);
    ~ApiServer();
    ApiServer(const ApiServer &) = delete;
    ApiServer &operator=(const ApiServer &) = delete;

    // Binds the address; returns the port, or -1 with a reason.
    [[nodiscard]] int bind(QString *error);
    // Serves until stop(); returns false when serving could not start.
    bool run();
    void stop();
    bool isRunning() const;

    // Reopens the access log at its path, after logrotate moved it away. Safe from any thread.
    void reopenAccessLog();
    // The counters behind GET /metrics, for whatever else counts refusals.
    Metrics &metrics();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace recordd
