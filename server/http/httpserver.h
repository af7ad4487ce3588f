#pragma once

#include "http/httpmessage.h"
#include "http/metrics.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace recordd {

struct HttpLimits
{
    // A request's head and body must arrive within this time from its first
    // byte; bytes trickling in do not extend it.
    std::chrono::milliseconds requestTimeout {10000};
    // A connection without a request in progress is closed after this.
    std::chrono::milliseconds idleTimeout {5000};
    // An answer, or each 64 KiB piece of a file, must be taken within this.
    std::chrono::milliseconds writeTimeout {30000};
    int connectionsPerAddress = 256; // trusted proxies are not counted
    int maxConnections = 50000;
    size_t maxBody = 1 << 20;
    // The largest body by the request's x-api-key (at most maxBody); unset:
    // maxBody for every request. Decided from the head, before the body is read.
    std::function<size_t(std::string_view apiKey)> bodyLimit;
    // Answer bytes all connections together hold until their readers take
    // them; past it the slowest readers that have had `slowReaderGrace` are
    // closed, and when that is not enough the new answer is 503.
    uint64_t outputBudget = uint64_t(256) << 20;
    std::chrono::milliseconds slowReaderGrace {1000};
    // Run on the I/O thread before a request goes to a worker: an answer given
    // here (a rate limit's 429) is sent at once, so refusals cost no worker.
    std::function<std::optional<HttpReply>(const HttpRequest &)> refuseEarly;
    // The largest answer one connection holds; a larger one is 503.
    size_t connectionOutput = size_t(16) << 20;
    // The kernel's send buffer of each connection; 0 leaves it to the
    // system's tuning, which on loopback takes whole pages off the budget.
    int sendBuffer = 0;
    size_t maxHead = size_t(16) * 1024;
    int ioThreads = 2; // threads that read and write; they never wait on the database
    int workers = 64; // threads that run the handlers
    int heavyWorkers = 4; // threads that run the heavy ones
    std::vector<std::string> trustedProxies; // their X-Forwarded-For names the client
};

// HTTP/1.1 on Boost.Beast: connections are not tied to threads, so thousands
// of open ones cost memory only. A few I/O threads read requests and write
// answers; handlers run on a pool of workers and hand their answers back.
class HttpServer
{
public:
    using Handler = std::function<HttpReply(const HttpRequest &)>;
    using IsQuick = std::function<bool(const HttpRequest &)>;
    // Requests that cost a worker much longer than most (large pages): they
    // run on a few workers of their own, so that a crowd of them cannot hold
    // up the small requests behind it.
    using IsHeavy = std::function<bool(const HttpRequest &)>;
    // Called once per answered request, on an I/O thread.
    using Logger = std::function<void(const HttpRequest &, const HttpReply &, int status,
                                      uint64_t bytes, double milliseconds)>;

    // `metrics` counts connections and slow clients; it outlives the server.
    HttpServer(const HttpLimits &limits, Handler handler, IsQuick isQuick, Logger logger,
               Metrics &metrics, IsHeavy isHeavy = {});
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds and listens; returns the port, or -1 with a reason.
    [[nodiscard]] int bind(const std::string &host, int port, std::string *error);
    // Serves until stop(); false when it was not bound.
    bool run();
    void stop();
    bool isRunning() const;
    // Answer bytes the connections hold until their readers take them.
    uint64_t outputHeld() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace recordd
