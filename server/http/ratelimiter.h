#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace recordd {

// A token bucket per client address: `burst` actions at once, then `rate`
// a second. Buckets that have filled up again are forgotten, so the table
// holds only the addresses active in the last burst/rate seconds.
class RateLimiter
{
public:
    using Clock = std::chrono::steady_clock;

    // rate <= 0: no limit.
    RateLimiter(double rate, double burst);

    // Takes one token for `address`; false when its bucket is empty.
    [[nodiscard]] bool take(const std::string &address, Clock::time_point now = Clock::now());
    // Seconds until `address` has a token again (for Retry-After), at least 1.
    int retryAfter() const;

private:
    struct Bucket
    {
        double tokens;
        Clock::time_point at;
    };
    void prune(Clock::time_point now);

    const double m_rate;
    const double m_burst;
    std::mutex m_mutex;
    std::unordered_map<std::string, Bucket> m_buckets;
    Clock::time_point m_lastPrune;
};

} // namespace recordd
