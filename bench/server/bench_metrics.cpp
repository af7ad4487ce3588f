// The cost the metrics add to every answered request: Metrics::countRequest from 1, 4 and 8
// threads at once (all counting into the same few series, the worst case for shared cache
// lines), and the time of one /metrics answer with every series in use.
//
//   bench_metrics [calls per thread]

#include "api/apihandler.h"
#include "http/metrics.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using recordd::Metrics;
using Clock = std::chrono::steady_clock;

int main(int argc, char *argv[])
{
    const long calls = argc > 1 ? std::atol(argv[1]) : 5'000'000;
    Metrics metrics(recordd::ApiHandler::metricAreas());
    const size_t game = metrics.areaOf("CGame");
    const size_t today = metrics.areaOf("today");
    std::printf("countRequest, %ld calls per thread:\n", calls);
    for (const int threads : {1, 4, 8}) {
        const auto start = Clock::now();
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                for (long i = 0; i < calls; ++i)
                    metrics.countRequest(i % 3 ? game : today, i % 5 ? "GET" : "POST",
                                         i % 11 ? 200 : 404, double((i + t) % 200) / 10000);
            });
        }
        for (auto &w : workers)
            w.join();
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        std::printf("  %d thread(s): %.1f ns per call (wall / calls per thread), %.1f M calls/s\n",
                    threads, ns / double(calls), double(calls) * threads / ns * 1000);
    }

    // Every area, method and status in use: the largest answer /metrics gives.
    for (const std::string &area : recordd::ApiHandler::metricAreas())
        for (const char *method : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"})
            for (const int status :
                 {200, 206, 400, 401, 403, 404, 405, 409, 411, 413, 416, 429, 431, 500, 503, 418})
                metrics.countRequest(metrics.areaOf(area), method, status, 0.01);
    const int renders = 1000;
    size_t bytes = 0;
    const auto start = Clock::now();
    for (int i = 0; i < renders; ++i)
        bytes = metrics.render().size();
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    std::printf("render with every series in use: %.1f us, %zu bytes\n", us / renders, bytes);
    return 0;
}
