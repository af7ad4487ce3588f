#include "http/ratelimiter.h"

#include <algorithm>
#include <cmath>

namespace recordd {

RateLimiter::RateLimiter(double rate, double burst)
    : m_rate(rate)
    , m_burst(std::max(1.0, burst))
{
}

bool RateLimiter::take(const std::string &address, Clock::time_point now)
{
    if (m_rate <= 0)
        return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (now - m_lastPrune > std::chrono::seconds(10))
        prune(now);
    auto [it, added] = m_buckets.try_emplace(address, Bucket {m_burst, now});
    Bucket &b = it->second;
    if (!added) {
        const double seconds = std::chrono::duration<double>(now - b.at).count();
        b.tokens = std::min(m_burst, b.tokens + std::max(0.0, seconds) * m_rate);
        b.at = now;
    }
    if (b.tokens < 1)
        return false;
    b.tokens -= 1;
    return true;
}

int RateLimiter::retryAfter() const
{
    return std::max(1, int(std::ceil(1.0 / std::max(m_rate, 1e-9))));
}

void RateLimiter::prune(Clock::time_point now)
{
    m_lastPrune = now;
    for (auto it = m_buckets.begin(); it != m_buckets.end();) {
        const double seconds = std::chrono::duration<double>(now - it->second.at).count();
        if (it->second.tokens + seconds * m_rate >= m_burst)
            it = m_buckets.erase(it);
        else
            ++it;
    }
}

} // namespace recordd
