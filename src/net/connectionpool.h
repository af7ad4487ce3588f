#pragma once

// Internal to the net library: the open connections of the process, kept per
// host between requests so that lookups, covers and record-server calls pay a
// connection and TLS set-up once per host instead of once per request.

#include "net/requestpolicy.h"

#include <QByteArray>
#include <QHash>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace net {

// A connection nobody used for this long is closed.
constexpr int kIdleConnectionSec = 30;

class ConnectionPool;

// A curl handle lent for one exchange with one host. Its connection stays open
// in the handle when the lease ends, for the next request to that host.
class ConnectionLease
{
public:
    ConnectionLease() = default;
    ConnectionLease(ConnectionLease &&other) noexcept;
    ConnectionLease &operator=(ConnectionLease &&other) noexcept;
    ConnectionLease(const ConnectionLease &) = delete;
    ConnectionLease &operator=(const ConnectionLease &) = delete;
    ~ConnectionLease();

    CURL *handle() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

private:
    friend class ConnectionPool;
    ConnectionLease(ConnectionPool *pool, QByteArray host, CURL *handle);
    void release();

    ConnectionPool *m_pool = nullptr;
    QByteArray m_host;
    CURL *m_handle = nullptr;
};

// Every host has at most kRequestsPerHost handles, each a connection cache of
// its own; a request takes an idle one (a connection already open) or waits
// for its turn. Handles are used by one thread at a time, never shared while
// in use, so no connection cache is shared between threads; resolved names
// and TLS sessions are shared through one curl share object with locks.
class ConnectionPool
{
public:
    // Never destroyed: workers may still hold leases during static destruction.
    static ConnectionPool &instance();
    // The pool when a request has made it, else nullptr (the exit path and
    // cancel switches need not start curl just to find nothing to do).
    static ConnectionPool *existing();

    // Waits for a place at the host of `url`. An empty lease when `cancelled`
    // turns true, transfers are aborted or no handle can be made.
    [[nodiscard]] ConnectionLease acquire(const QByteArray &url,
                                          const std::atomic<bool> *cancelled);
    // Wakes waiting requests so they can see a cancel switch.
    void wake();
    // Closes every idle connection and stops keeping them. Runs at exit while
    // the TLS library is still there.
    void closeAll();

    // Off: every request opens and closes a connection of its own, as the
    // program did before connections were kept (benchmarks compare the two).
    void setReuse(bool on);

    // "scheme://host:port" of an encoded address: the unit of the limit.
    static QByteArray hostKey(const QByteArray &url);

private:
    ConnectionPool();
    friend class ConnectionLease;
    void release(const QByteArray &host, CURL *handle);
    CURL *newHandle();
    void reap();

    using Clock = std::chrono::steady_clock;
    struct Idle
    {
        CURL *handle;
        Clock::time_point since;
    };
    struct Host
    {
        int busy = 0;
        std::vector<Idle> idle; // most recently used last
    };

    CURLSH *m_share = nullptr;
    std::mutex m_shareLocks[CURL_LOCK_DATA_LAST];
    std::mutex m_mutex;
    std::condition_variable m_changed; // a place came free, or a cancel
    std::condition_variable m_idleChanged; // for the reaper
    QHash<QByteArray, Host> m_hosts;
    bool m_reuse = true;
    bool m_closed = false;
    std::thread m_reaper;
};

} // namespace net
