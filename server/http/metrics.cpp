#include "http/metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace recordd {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

void header(std::string &out, const char *name, const char *type, const char *help)
{
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

std::string number(double value)
{
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    char text[32];
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

void sample(std::string &out, const std::string &name, const std::string &labels, double value)
{
    out += name;
    if (!labels.empty()) {
        out += '{';
        out += labels;
        out += '}';
    }
    out += ' ';
    out += number(value);
    out += '\n';
}

} // namespace

Metrics::Metrics(std::vector<std::string> areas)
    : m_areas(std::move(areas))
{
    m_areas.emplace_back("other");
    const size_t cells = m_areas.size() * kMethods.size() * kStatuses.size();
    m_requests = std::make_unique<std::atomic<uint64_t>[]>(cells);
    for (size_t i = 0; i < cells; ++i)
        m_requests[i].store(0, kRelaxed);
}

size_t Metrics::areaOf(std::string_view name) const
{
    const auto it = std::find(m_areas.begin(), m_areas.end() - 1, name);
    return size_t(it - m_areas.begin());
}

std::atomic<uint64_t> &Metrics::requests(size_t area, size_t method, size_t status) const
{
    return m_requests[(area * kMethods.size() + method) * kStatuses.size() + status];
}

void Metrics::countRequest(size_t area, std::string_view method, int status, double seconds)
{
    const size_t m
        = size_t(std::find(kMethods.begin(), kMethods.end() - 1, method) - kMethods.begin());
    const size_t s
        = size_t(std::find(kStatuses.begin(), kStatuses.end() - 1, status) - kStatuses.begin());
    requests(std::min(area, m_areas.size() - 1), m, s).fetch_add(1, kRelaxed);
    const size_t bucket
        = size_t(std::lower_bound(kBuckets.begin(), kBuckets.end(), seconds) - kBuckets.begin());
    m_latency[bucket].fetch_add(1, kRelaxed);
    m_latencyMicros.fetch_add(uint64_t(std::max(0.0, seconds) * 1e6), kRelaxed);
}

void Metrics::addGauge(const std::string &name, const std::string &help, const std::string &labels,
                       std::function<double()> read)
{
    m_gauges.push_back(Gauge {name, help, labels, std::move(read)});
}

std::string Metrics::render() const
{
    std::string out;
    out.reserve(8192);

    header(out, "varnock_recordd_requests_total", "counter",
           "Answered requests by entity, method and status.");
    for (size_t a = 0; a < m_areas.size(); ++a) {
        for (size_t m = 0; m < kMethods.size(); ++m) {
            for (size_t s = 0; s < kStatuses.size(); ++s) {
                const uint64_t n = requests(a, m, s).load(kRelaxed);
                if (n == 0)
                    continue;
                const std::string status
                    = kStatuses[s] ? std::to_string(kStatuses[s]) : std::string("other");
                sample(out, "varnock_recordd_requests_total",
                       "entity=\"" + m_areas[a] + "\",method=\"" + std::string(kMethods[m])
                           + "\",status=\"" + status + '"',
                       double(n));
            }
        }
    }

    header(out, "varnock_recordd_request_duration_seconds", "histogram",
           "Time from a request's first byte to its answer.");
    uint64_t cumulative = 0;
    for (size_t b = 0; b <= kBuckets.size(); ++b) {
        cumulative += m_latency[b].load(kRelaxed);
        const double le = b < kBuckets.size() ? kBuckets[b] : INFINITY;
        sample(out, "varnock_recordd_request_duration_seconds_bucket", "le=\"" + number(le) + '"',
               double(cumulative));
    }
    sample(out, "varnock_recordd_request_duration_seconds_sum", {},
           double(m_latencyMicros.load(kRelaxed)) / 1e6);
    sample(out, "varnock_recordd_request_duration_seconds_count", {}, double(cumulative));

    header(out, "varnock_recordd_open_connections", "gauge", "Open client connections.");
    sample(out, "varnock_recordd_open_connections", {}, double(m_openConnections.load(kRelaxed)));
    header(out, "varnock_recordd_refused_connections_total", "counter",
           "Connections turned away because their address or the server was full.");
    sample(out, "varnock_recordd_refused_connections_total", {},
           double(m_refusedConnections.load(kRelaxed)));
    header(out, "varnock_recordd_slow_clients_refused_total", "counter",
           "Connections closed because a request or its answer missed the deadline.");
    sample(out, "varnock_recordd_slow_clients_refused_total", {},
           double(m_slowClients.load(kRelaxed)));
    header(out, "varnock_recordd_rate_limited_total", "counter",
           "Requests answered 429 by a per-address rate limit.");
    sample(out, "varnock_recordd_rate_limited_total", "kind=\"read\"",
           double(m_rateLimited[size_t(Limited::Read)].load(kRelaxed)));
    sample(out, "varnock_recordd_rate_limited_total", "kind=\"write\"",
           double(m_rateLimited[size_t(Limited::Write)].load(kRelaxed)));

    for (size_t i = 0; i < m_gauges.size(); ++i) {
        const Gauge &g = m_gauges[i];
        if (i == 0 || m_gauges[i - 1].name != g.name)
            header(out, g.name.c_str(), "gauge", g.help.c_str());
        sample(out, g.name, g.labels, g.read());
    }
    return out;
}

} // namespace recordd
