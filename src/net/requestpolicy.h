#pragma once

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace net {

// Transfers at once to one host (scheme, host and port), for every request of
// the process together: what a catalogue tolerates from one client.
constexpr int kRequestsPerHost = 4;

// Connections are kept per host between requests. Off: every request opens
// and closes a connection of its own, as the program once did (benchmarks
// measure the two side by side).
void setConnectionReuse(bool on);

struct HttpRequest;
struct HttpResponse;

// What the requests of a group of workers respect, whatever call makes them:
// an answer 429 or 503 with Retry-After waited out and retried up to `retries`
// times, and a cancel switch that ends transfers at their next progress tick
// and refuses new ones. (The limit of transfers at once per host holds for
// every request of the process, see ConnectionPool.)
//
// A worker puts itself under a policy with a ScopedRequestPolicy; every HTTP
// request its thread makes meanwhile goes through the policy.
class RequestPolicy
{
public:
    explicit RequestPolicy(int retries = 2);

    void cancel();
    // Clears the switch for the next group of work (none of the old may still run).
    void reset();
    bool isCancelled() const { return m_cancelled.load(); }

    // The longest Retry-After waited out, in seconds; longer ones count as failures.
    static constexpr int maxRetryAfterSec = 60;

    // The request under this policy; `once` performs one exchange.
    [[nodiscard]] HttpResponse perform(const HttpRequest &request,
                                       HttpResponse (*once)(const HttpRequest &));

    // The policy of the calling thread, or nullptr.
    static RequestPolicy *current();

    // Seconds an answer's Retry-After asks for (delta seconds or an HTTP date);
    // -1 when it names no usable wait.
    static int retryAfterSeconds(const QByteArray &value);

private:
    friend class ScopedRequestPolicy;
    // Sleeps `seconds` unless cancelled first; false when cancelled.
    bool pause(int seconds);

    const int m_retries;
    std::atomic<bool> m_cancelled {false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// Puts the calling thread's requests under `policy` for its lifetime.
class ScopedRequestPolicy
{
public:
    explicit ScopedRequestPolicy(RequestPolicy *policy);
    ~ScopedRequestPolicy();
    ScopedRequestPolicy(const ScopedRequestPolicy &) = delete;
    ScopedRequestPolicy &operator=(const ScopedRequestPolicy &) = delete;

private:
    RequestPolicy *m_previous;
};

} // namespace net
