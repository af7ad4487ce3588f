/*
 * Keeps curl easy handles, and the connections they hold open, for reuse per scheme, host and
 * port, and limits how many requests run per host at once. acquire() hands a handle out inside a
 * ConnectionLease whose destruction returns it through release(); kept handles wait in their
 * host's idle list with the time they came back, and a reaper thread closes those left idle too
 * long. All handles share one curl share object for DNS and TLS session caches, and closeAll(),
 * also run at process exit, stops keeping handles and joins the reaper.
 */
#include "net/connectionpool.h"

#include "net/curlrequest.h"

#include <QUrl>

#include <cstdlib>
#include <utility>

namespace net {

ConnectionLease::ConnectionLease(ConnectionPool *pool, QByteArray host, CURL *handle)
    : m_pool(pool)
    , m_host(std::move(host))
    , m_handle(handle)
{
}

// The moved-from lease loses pool and handle, so only one of the two gives the handle back.
ConnectionLease::ConnectionLease(ConnectionLease &&other) noexcept
    : m_pool(std::exchange(other.m_pool, nullptr))
    , m_host(std::move(other.m_host))
    , m_handle(std::exchange(other.m_handle, nullptr))
{
}

ConnectionLease &ConnectionLease::operator=(ConnectionLease &&other) noexcept
{
    if (this != &other) {
        release();
        m_pool = std::exchange(other.m_pool, nullptr);
        m_host = std::move(other.m_host);
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

ConnectionLease::~ConnectionLease()
{
    release();
}

void ConnectionLease::release()
{
    // A lease from a failed acquire() has neither, and a released one is nulled below, so the
    // handle goes back once only.
    if (m_pool && m_handle)
        m_pool->release(m_host, m_handle);
    m_pool = nullptr;
    m_handle = nullptr;
}

namespace {

// Set once instance() has made the pool; existing() reads it without making one.
std::atomic<ConnectionPool *> g_pool {nullptr};

void closeAllAtExit()
{
    ConnectionPool::instance().closeAll();
}

} // namespace

ConnectionPool::ConnectionPool()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Registered after the TLS library's own exit handler, so it runs first:
    // no connection is closed on a torn-down TLS library.
    std::atexit(closeAllAtExit);
    m_share = curl_share_init();
    if (!m_share)
        return;
    // Captureless lambdas, so they convert to curl's C callback types; the pool comes back through
    // CURLSHOPT_USERDATA, and each data kind gets its own mutex, an out-of-range kind using slot
    // 0.
    auto lock = [](CURL *, curl_lock_data data, curl_lock_access, void *user) {
        static_cast<ConnectionPool *>(user)
            ->m_shareLocks[data < CURL_LOCK_DATA_LAST ? data : 0]
            .lock();
    };
    auto unlock = [](CURL *, curl_lock_data data, void *user) {
        static_cast<ConnectionPool *>(user)
            ->m_shareLocks[data < CURL_LOCK_DATA_LAST ? data : 0]
            .unlock();
    };
    curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, static_cast<curl_lock_function>(lock));
    curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, static_cast<curl_unlock_function>(unlock));
    curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

ConnectionPool &ConnectionPool::instance()
{
    // Made once, on the first call, and never deleted; initialisation of the local static is
    // thread-safe.
    static ConnectionPool *pool = [] {
        auto *made = new ConnectionPool;
        g_pool.store(made);
        return made;
    }();
    return *pool;
}

ConnectionPool *ConnectionPool::existing()
{
    return g_pool.load();
}

QByteArray ConnectionPool::hostKey(const QByteArray &url)
{
    const QUrl u = QUrl::fromEncoded(url);
    const QString scheme = u.scheme().toLower();
    const int port = u.port(scheme == QLatin1String("https") ? 443 : 80);
    return (scheme + QLatin1String("://") + u.host().toLower() + QLatin1Char(':')
            + QString::number(port))
        .toUtf8();
}

CURL *ConnectionPool::newHandle()
{
    CURL *curl = curl_easy_init();
    if (curl && m_share)
        curl_easy_setopt(curl, CURLOPT_SHARE, m_share);
    return curl;
}

ConnectionLease ConnectionPool::acquire(const QByteArray &url, const std::atomic<bool> *cancelled)
{
    const QByteArray key = hostKey(url);
    auto stopped = [&] { return transfersAborted() || (cancelled && cancelled->load()); };
    CURL *handle = nullptr;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // A cancel switch of a caller's own wakes nobody: look at it now and then.
        while (m_hosts[key].busy >= kRequestsPerHost) {
            if (stopped())
                return {};
            m_changed.wait_for(lock, std::chrono::milliseconds(100));
        }
        if (stopped())
            return {};
        Host &host = m_hosts[key];
        // The slot is taken before a handle exists, so a failed newHandle() below gives it back
        // through release(key, nullptr).
        ++host.busy;
        if (!host.idle.empty()) {
            handle = host.idle.back().handle;
            host.idle.pop_back();
        }
    }
    if (handle) {
        // Options back to their defaults; the open connection and the share stay.
        curl_easy_reset(handle);
        // curl_easy_reset clears CURLOPT_SHARE along with every other option, hence it is set
        // again.
        if (m_share)
            curl_easy_setopt(handle, CURLOPT_SHARE, m_share);
    } else {
        handle = newHandle();
    }
    if (!handle) {
        release(key, nullptr);
        return {};
    }
    return ConnectionLease(this, key, handle);
}

void ConnectionPool::release(const QByteArray &key, CURL *handle)
{
    bool keep = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Host &host = m_hosts[key];
        --host.busy;
        // A handle is kept only while reuse is on and closeAll() has not run; otherwise it is
        // cleaned up below, outside the lock.
        keep = handle && m_reuse && !m_closed;
        if (keep) {
            host.idle.push_back({handle, Clock::now()});
            // The reaper starts with the first kept handle and runs until closeAll().
            if (!m_reaper.joinable())
                m_reaper = std::thread([this] { reap(); });
        } else if (host.busy == 0 && host.idle.empty()) {
            m_hosts.remove(key);
        }
    }
    // Wakes acquire() calls waiting for a free slot, and the reaper, which may be sleeping with
    // nothing idle or until a later expiry.
    m_changed.notify_all();
    if (keep)
        m_idleChanged.notify_one();
    else if (handle)
        curl_easy_cleanup(handle);
}

// Closes connections that stayed idle for kIdleConnectionSec, so a quiet
// program holds no sockets open on servers it is done with.
void ConnectionPool::reap()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_closed) {
        const Clock::time_point now = Clock::now();
        const auto maxIdle = std::chrono::seconds(kIdleConnectionSec);
        std::vector<CURL *> expired;
        Clock::time_point next = Clock::time_point::max();
        // Expired handles are collected and hosts with nothing busy or idle erased; next becomes
        // the earliest expiry among the handles kept.
        for (auto host = m_hosts.begin(); host != m_hosts.end();) {
            std::vector<Idle> &idle = host->idle;
            for (auto it = idle.begin(); it != idle.end();) {
                if (now - it->since >= maxIdle) {
                    expired.push_back(it->handle);
                    it = idle.erase(it);
                } else {
                    next = std::min(next, it->since + maxIdle);
                    ++it;
                }
            }
            host = host->busy == 0 && idle.empty() ? m_hosts.erase(host) : std::next(host);
        }
        if (!expired.empty()) {
            // Handles are cleaned up without the lock, so acquire() and release() are not held up;
            // the scan then repeats, as the lists may have changed meanwhile.
            lock.unlock();
            for (CURL *handle : expired)
                curl_easy_cleanup(handle);
            lock.lock();
            continue;
        }
        if (next == Clock::time_point::max())
            m_idleChanged.wait(lock);
        else
            m_idleChanged.wait_until(lock, next);
    }
}

void ConnectionPool::wake()
{
    // Lets acquire() calls waiting on a full host recheck their stop condition at once rather than
    // after up to 100 ms.
    m_changed.notify_all();
}

void ConnectionPool::closeAll()
{
    std::vector<CURL *> idle;
    std::thread reaper;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        for (Host &host : m_hosts) {
            for (const Idle &i : host.idle)
                idle.push_back(i.handle);
            host.idle.clear();
        }
        // The reaper is joined outside the lock, which it needs in order to see m_closed and
        // leave.
        reaper = std::move(m_reaper);
    }
    m_idleChanged.notify_all();
    m_changed.notify_all();
    if (reaper.joinable())
        reaper.join();
    for (CURL *handle : idle)
        curl_easy_cleanup(handle);
}

void ConnectionPool::setReuse(bool on)
{
    std::vector<CURL *> idle;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reuse = on;
        // Turning reuse off closes the idle handles now; handles in use are cleaned up when
        // released, since release() keeps none while reuse is off.
        if (!on) {
            for (Host &host : m_hosts) {
                for (const Idle &i : host.idle)
                    idle.push_back(i.handle);
                host.idle.clear();
            }
        }
    }
    for (CURL *handle : idle)
        curl_easy_cleanup(handle);
}

void setConnectionReuse(bool on)
{
    ConnectionPool::instance().setReuse(on);
}

} // namespace net
