// Clients that connect and then send slowly or nothing: they must not hold
// the server, and the server lets go of them on its own.

#include "serverharness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace recordd;
using namespace std::chrono_literals;

namespace {

// A connection to the server; `receiveWindow` > 0 makes its receive buffer
// that small, which must be set before connecting.
int connectTo(int port, int receiveWindow = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (receiveWindow > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveWindow, sizeof receiveWindow);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server closed the connection within `wait` (EOF or reset).
bool closedByServer(int fd, std::chrono::milliseconds wait)
{
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0)
            return true;
    }
}

// Raises the limit of open files to what 2 x `connections` need; false when
// the system does not allow it.
bool enoughFiles(int connections)
{
    rlimit r {};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0)
        return false;
    const rlim_t need = 2 * rlim_t(connections) + 256;
    if (r.rlim_cur >= need)
        return true;
    if (r.rlim_max < need)
        return false;
    r.rlim_cur = need;
    return setrlimit(RLIMIT_NOFILE, &r) == 0;
}

class SlowClientTest : public RecordServerTest
{
protected:
    void restart(const ServerOptions &o)
    {
        server.reset();
        server = std::make_unique<TestServer>(*db, o);
        ASSERT_GT(server->port(), 0);
    }
};
VARNOCK_SERVER_SUITE(SlowClientTest);

} // namespace

TEST_P(SlowClientTest, TricklingConnectionsNeitherBlockOthersNorOutstayTheirDeadline)
{
    constexpr int kSlow = 1000;
    if (!enoughFiles(kSlow))
        GTEST_SKIP() << "the open file limit is below " << 2 * kSlow + 256;
    ServerOptions o = TestServer::defaultOptions();
    o.requestTimeout = 3s;
    o.connectionsPerAddress = kSlow + 16;
    restart(o);
    int status = 0;
    server->post("/api/v1/CGame",
                 R"({"code":"CUSA00001","version":"01.00","dateUpdate":"2024-08-31 10:35:09"})",
                 &status);
    ASSERT_EQ(status, 200);

    std::vector<int> slow;
    for (int i = 0; i < kSlow; ++i) {
        const int fd = connectTo(server->port());
        ASSERT_GE(fd, 0) << "connection " << i;
        slow.push_back(fd);
    }
    // One byte a second of a request that would be valid, from every
    // connection, until the test has seen them closed: a server that let each
    // byte extend the deadline would keep them all open. The request is never
    // completed.
    const std::string request = "GET /api/v1/CGame HTTP/1.1\r\nHost: x\r\nx-api-key: "
        + std::string(TestServer::kKey) + "\r\n\r\n";
    std::atomic<bool> done {false};
    std::thread trickle([&] {
        std::vector<bool> open(slow.size(), true);
        for (size_t round = 0; round + 1 < request.size() && !done; ++round) {
            for (size_t i = 0; i < slow.size(); ++i) {
                if (open[i]
                    && ::send(slow[i], request.data() + round, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0)
                    open[i] = false;
            }
            for (int tick = 0; tick < 10 && !done; ++tick)
                std::this_thread::sleep_for(100ms);
        }
    });
    // A failed assertion returns early: the trickle still has to end first.
    const auto stopTrickle = qScopeGuard([&] {
        done = true;
        trickle.join();
        for (int fd : slow)
            ::close(fd);
    });

    // Meanwhile a client's requests are answered. The first waits behind the
    // server's accepting of the thousand connections before it, which under a
    // sanitizer on a loaded machine takes seconds: the harness's generous
    // read time-out, not a tight one.
    auto cli = server->client();
    for (int i = 0; i < 20; ++i) {
        auto r = cli->Get(i % 2 ? "/api/v1/utils/today"
                                : "/api/v1/CGame?where[0][attribute]=code&where[0][type]="
                                  "equals&where[0][value]=CUSA00001");
        ASSERT_TRUE(r) << "request " << i << " got no answer";
        EXPECT_EQ(r->status, 200);
        std::this_thread::sleep_for(100ms);
    }

    // The deadline of a request runs from its first byte whatever still
    // trickles in: every slow connection is closed by the server while the
    // bytes keep coming.
    const auto until = std::chrono::steady_clock::now() + 30s;
    int closed = 0;
    for (int fd : slow) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        closed += closedByServer(fd, std::max(left, 1ms)) ? 1 : 0;
    }
    EXPECT_EQ(closed, kSlow);
}

TEST_P(SlowClientTest, IdleConnectionsCloseAndEachAddressHasItsShare)
{
    ServerOptions o = TestServer::defaultOptions();
    o.idleTimeout = 1s;
    o.connectionsPerAddress = 4;
    restart(o);

    std::vector<int> held;
    held.reserve(4);
    for (int i = 0; i < 4; ++i)
        held.push_back(connectTo(server->port()));
    // The fifth from the same address is let go at once.
    const int fifth = connectTo(server->port());
    ASSERT_GE(fifth, 0);
    EXPECT_TRUE(closedByServer(fifth, 2s));
    ::close(fifth);

    // Held connections that never send a byte are closed after the idle time,
    // which frees the address's places again.
    for (int fd : held) {
        EXPECT_TRUE(closedByServer(fd, 5s));
        ::close(fd);
    }
    auto cli = server->client();
    auto r = cli->Get("/api/v1/utils/today");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

namespace {

// Connects with a small receive window and asks for `target` with the client key.
int askSlowly(int port, const std::string &target)
{
    const int fd = connectTo(port, 4096);
    if (fd < 0)
        return -1;
    const std::string request = "GET " + target
        + " HTTP/1.1\r\nHost: x\r\nx-api-key: " + std::string(TestServer::kKey) + "\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    return fd;
}

// Reads 4 KiB every 50 ms until the answer is complete or the connection
// ends (bounded by `wait`); returns the bytes of the body received.
size_t readSteadily(int fd, std::chrono::milliseconds wait)
{
    std::string data;
    size_t bodyStart = std::string::npos, length = 0;
    const auto end = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            data.append(buffer, size_t(n));
        }
        if (bodyStart == std::string::npos
            && (bodyStart = data.find("\r\n\r\n")) != std::string::npos) {
            bodyStart += 4;
            const size_t at = data.find("Content-Length: ");
            length = at < bodyStart ? std::stoul(data.substr(at + 16)) : 0;
        }
        if (bodyStart != std::string::npos && data.size() - bodyStart >= length)
            return length;
        std::this_thread::sleep_for(50ms);
    }
    return bodyStart == std::string::npos ? 0 : data.size() - bodyStart;
}

// The answer bytes the server holds for its readers, from /metrics.
size_t heldAnswerBytes(httplib::Client &cli)
{
    const auto r = cli.Get("/metrics");
    if (!r || r->status != 200)
        return 0;
    const std::string name = "varnock_recordd_output_bytes";
    for (size_t at = r->body.find(name); at != std::string::npos; at = r->body.find(name, at + 1)) {
        if (at > 0 && r->body[at - 1] != '\n')
            continue;
        const size_t value = r->body.find(' ', at);
        if (value != std::string::npos)
            return size_t(std::strtod(r->body.c_str() + value + 1, nullptr));
    }
    return 0;
}

} // namespace

TEST_P(SlowClientTest, AnswersPastTheOutputBudgetCloseTheSlowestReader)
{
    ServerOptions o = TestServer::defaultOptions();
    o.outputBudget = size_t(1536) * 1024;
    o.connectionOutput = size_t(1) << 20;
    o.sendBuffer = 8192; // the kernel takes little of an answer off the budget
    restart(o);
    // A page of about 720 KB.
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        server->post("/api/v1/CGame",
                     "{\"code\":\"CUSA" + std::to_string(10000 + i) + "\",\"name\":\""
                         + std::string(7000, 'n') + "\"}",
                     &status, TestServer::As::Admin);
        ASSERT_EQ(status, 200);
    }
    const std::string page = "/api/v1/CGame?maxSize=1000";

    // One reader takes nothing, another reads steadily but slowly.
    const int stalled = askSlowly(server->port(), page);
    const int steady = askSlowly(server->port(), page);
    ASSERT_GE(stalled, 0);
    ASSERT_GE(steady, 0);
    size_t steadyGot = 0;
    std::thread steadyReader([&] { steadyGot = readSteadily(steady, 30s); });
    // Both pages are made on workers; on a loaded machine that takes a while,
    // and a reader's grace time starts only once its answer is held.
    auto cli = server->client();
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (heldAnswerBytes(*cli) < size_t(2) * 700 * 1024
           && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(1500ms); // past the grace time of both

    // A third page does not fit beside both: the stalled reader goes.
    auto r = cli->Get(page.c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    const size_t pageSize = r->body.size();
    EXPECT_GT(pageSize, size_t(700) * 1024);
    // Closed while most of its page was still unsent: what reaches it before
    // the end is what the kernels had taken.
    size_t stalledGot = 0;
    for (;;) {
        pollfd p {stalled, POLLIN, 0};
        char buffer[4096];
        const ssize_t n = ::poll(&p, 1, 5000) > 0 ? ::recv(stalled, buffer, sizeof buffer, 0) : 0;
        if (n <= 0 || (stalledGot += size_t(n)) > pageSize / 2)
            break;
    }
    EXPECT_LT(stalledGot, pageSize / 2);
    steadyReader.join();
    EXPECT_EQ(steadyGot, pageSize) << "the steady reader got its whole answer";
    ::close(stalled);
    ::close(steady);
}
