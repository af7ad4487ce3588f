/*
 * Relays loopback TCP connections to one target port with added delay. An acceptor thread takes
 * each client, connects to the target and starts a Link whose two threads run pump, one per
 * direction; each pump queues what it reads with a due time and sends it when that time comes.
 * Links sit in a mutex-guarded list, and ended ones are dropped at the next accept. stop() shuts
 * every socket down so the pumps return, then destroys the links, which joins their threads and
 * closes their sockets.
 */
#include "latencyrelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

void noDelay(int fd)
{
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Loops because send may write only part of the buffer; MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE, and any error or zero-byte send gives false.
bool sendAll(int fd, const std::string &bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

// One relayed connection: a thread per direction.
struct Link
{
    int client = -1;
    int server = -1;
    std::thread up;
    std::thread down;
    // Each pump thread adds one when it returns; at 2 the link is finished and reapEnded may
    // destroy it.
    std::atomic<int> directionsDone {0};

    ~Link()
    {
        if (up.joinable())
            up.join();
        if (down.joinable())
            down.join();
        ::close(client);
        ::close(server);
    }
};

// Passes what arrives on `from` to `to`, each chunk at max(arrival,
// notBefore) + delay; an end (or an error) is passed on the same way.
void pump(int from, int to, Clock::time_point notBefore, Clock::duration delay,
          const std::atomic<bool> &stopping)
{
    struct Chunk
    {
        Clock::time_point due;
        std::string bytes;
    };
    std::deque<Chunk> queue;
    bool ended = false;
    std::string buffer(size_t(64) * 1024, '\0');
    // After the loop the write side of `to` is shut down, so the peer sees end of stream once
    // every queued chunk is out; when stopping ends the loop, what is still queued is dropped.
    while (!stopping.load()) {
        if (ended && queue.empty())
            break;
        // With nothing queued, -1 makes poll wait for data; otherwise it wakes when the front
        // chunk is due, rounded up so it is never early.
        int timeoutMs = -1;
        if (!queue.empty()) {
            const auto wait
                = std::chrono::ceil<std::chrono::milliseconds>(queue.front().due - Clock::now());
            timeoutMs = int(std::max<long long>(0, wait.count()));
        }
        if (ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        } else {
            pollfd p {from, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) > 0) {
                const ssize_t n = ::recv(from, buffer.data(), buffer.size(), 0);
                // Example: round trip 40 ms, so halfTrip is 20 ms and notBefore is t0+40. A chunk
                // read at t0+5 is due at t0+60, and one read at t0+50 is due at t0+70. The down
                // direction passes an epoch notBefore, so only the 20 ms applies.
                if (n > 0)
                    queue.push_back(
                        {std::max(Clock::now(), notBefore) + delay, buffer.substr(0, size_t(n))});
                else
                    ended = true;
            }
        }
        const Clock::time_point now = Clock::now();
        while (!queue.empty() && queue.front().due <= now) {
            // When the destination fails, the rest of the queue is discarded and the loop ends.
            if (!sendAll(to, queue.front().bytes)) {
                queue.clear();
                ended = true;
                break;
            }
            queue.pop_front();
        }
    }
    ::shutdown(to, SHUT_WR);
}

} // namespace

struct LatencyRelay::Private
{
    int targetPort = 0;
    Clock::duration halfTrip {};
    int listening = -1;
    int port = 0;
    std::atomic<bool> stopping {false};
    std::thread acceptor;
    std::mutex mutex;
    std::list<std::unique_ptr<Link>> links;
    std::atomic<int> accepted {0};
    std::atomic<int> open {0};
    std::atomic<int> peak {0};

    int connectTarget() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(targetPort));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
        noDelay(fd);
        return fd;
    }

    // Links whose both directions ended are joined and closed.
    void reapEnded()
    {
        std::lock_guard<std::mutex> lock(mutex);
        links.remove_if([](const std::unique_ptr<Link> &l) { return l->directionsDone == 2; });
    }

    void acceptLoop()
    {
        while (!stopping.load()) {
            // accept4 fails once stop() shuts the listening socket down; other failures are
            // retried.
            const int client = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (stopping.load())
                    break;
                continue;
            }
            reapEnded();
            noDelay(client);
            const int server = connectTarget();
            if (server < 0) {
                ::close(client);
                continue;
            }
            ++accepted;
            const int now = ++open;
            // Raises peak to `now` unless another thread already stored a larger value;
            // compare_exchange_weak reloads `seen` on failure and may fail spuriously, hence the
            // loop.
            for (int seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) { }
            auto link = std::make_unique<Link>();
            link->client = client;
            link->server = server;
            Link *l = link.get();
            // The handshake's round trip comes before the first bytes reach the server.
            const Clock::time_point opened = Clock::now() + 2 * halfTrip;
            auto done = [this, l] {
                if (++l->directionsDone == 2)
                    --open;
            };
            {
                std::lock_guard<std::mutex> lock(mutex);
                links.push_back(std::move(link));
            }
            l->up = std::thread([this, l, opened, done] {
                pump(l->client, l->server, opened, halfTrip, stopping);
                done();
            });
            l->down = std::thread([this, l, done] {
                pump(l->server, l->client, Clock::time_point(), halfTrip, stopping);
                done();
            });
        }
    }
};

LatencyRelay::LatencyRelay(int targetPort, int roundTripMs)
    : d(std::make_unique<Private>())
{
    d->targetPort = targetPort;
    // Half the round trip, in microseconds: 25 ms gives 12500 µs, so odd millisecond values are
    // not rounded away.
    d->halfTrip = std::chrono::microseconds(roundTripMs * 500);
}

LatencyRelay::~LatencyRelay()
{
    stop();
}

bool LatencyRelay::start()
{
    d->listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (d->listening < 0 || ::bind(d->listening, reinterpret_cast<sockaddr *>(&addr), size) != 0
        || ::listen(d->listening, SOMAXCONN) != 0
        || ::getsockname(d->listening, reinterpret_cast<sockaddr *>(&addr), &size) != 0)
        return false;
    d->port = ntohs(addr.sin_port);
    d->acceptor = std::thread([this] { d->acceptLoop(); });
    return true;
}

void LatencyRelay::stop()
{
    if (!d->acceptor.joinable())
        return;
    d->stopping = true;
    ::shutdown(d->listening, SHUT_RDWR);
    d->acceptor.join();
    ::close(d->listening);
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // Shutting both sockets down wakes each pump from poll or recv, so its thread returns.
        for (const auto &l : d->links) {
            ::shutdown(l->client, SHUT_RDWR);
            ::shutdown(l->server, SHUT_RDWR);
        }
    }
    std::list<std::unique_ptr<Link>> links;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // The list is moved out under the lock and destroyed outside it, because each Link
        // destructor blocks on joins.
        links.swap(d->links);
    }
    links.clear(); // joins and closes
}

int LatencyRelay::port() const
{
    return d->port;
}

int LatencyRelay::acceptedConnections() const
{
    return d->accepted.load();
}

int LatencyRelay::peakConnections() const
{
    return d->peak.load();
}
