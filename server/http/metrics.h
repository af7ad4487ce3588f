#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace recordd {

// The server's counters, answered at GET /metrics in the Prometheus text format. Everything
// counted on the request path is a relaxed atomic in a table fixed at construction: no lock
// and no allocation per request.
class Metrics
{
public:
    enum class Limited { Read, Write };

    // `areas`: the label values a request is counted under ("CGame", "healthz", ...); one more,
    // "other", is added for everything else.
    explicit Metrics(std::vector<std::string> areas);
    Metrics(const Metrics &) = delete;
    Metrics &operator=(const Metrics &) = delete;

    // The index of an area for countRequest(), or that of "other".
    size_t areaOf(std::string_view name) const;
    void countRequest(size_t area, std::string_view method, int status, double seconds);

    void connectionOpened() { m_openConnections.fetch_add(1, std::memory_order_relaxed); }
    void connectionClosed() { m_openConnections.fetch_sub(1, std::memory_order_relaxed); }
    // A connection turned away at once: its address holds its share, or the server is full.
    void countRefusedConnection() { m_refusedConnections.fetch_add(1, std::memory_order_relaxed); }
    // A client that did not send its request, or take its answer, within the deadline.
    void countSlowClient() { m_slowClients.fetch_add(1, std::memory_order_relaxed); }
    // A request answered 429 by a rate limit.
    void countRateLimited(Limited what)
    {
        m_rateLimited[size_t(what)].fetch_add(1, std::memory_order_relaxed);
    }

    // A gauge read when the metrics are asked for; `labels` as in Prometheus
    // (`state="busy"`), or empty. Call before serving.
    void addGauge(const std::string &name, const std::string &help, const std::string &labels,
                  std::function<double()> read);

    // The Prometheus text exposition format (version 0.0.4).
    std::string render() const;

    static constexpr std::array<double, 13> kBuckets {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1,
                                                      0.25,  0.5,    1,     2.5,  5,     10};

private:
    static constexpr std::array<std::string_view, 7> kMethods {"GET",   "HEAD",   "POST", "PUT",
                                                               "PATCH", "DELETE", "other"};
    static constexpr std::array<int, 16> kStatuses {200, 206, 400, 401, 403, 404, 405, 409,
                                                    411, 413, 416, 429, 431, 500, 503, 0};

    std::atomic<uint64_t> &requests(size_t area, size_t method, size_t status) const;

    struct Gauge
    {
        std::string name;
        std::string help;
        std::string labels;
        std::function<double()> read;
    };

    std::vector<std::string> m_areas;
    std::unique_ptr<std::atomic<uint64_t>[]> m_requests;
    std::array<std::atomic<uint64_t>, kBuckets.size() + 1> m_latency {}; // last: above all
    std::atomic<uint64_t> m_latencyMicros {0};
    std::atomic<int64_t> m_openConnections {0};
    std::atomic<uint64_t> m_refusedConnections {0};
    std::atomic<uint64_t> m_slowClients {0};
    std::array<std::atomic<uint64_t>, 2> m_rateLimited {};
    std::vector<Gauge> m_gauges;
};

} // namespace recordd
