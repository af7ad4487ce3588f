/*
 * Measures main-thread stalls in two ways. A precise 10 ms QTimer on the thread that owns the
 * watchdog stamps each beat and records the gap. A watcher thread wakes every 10 ms and prints to
 * stderr once while a beat is overdue. The two share only atomics, and the mutex and condition
 * variable serve to stop the watcher. StallLabel swaps a label into a global and puts back the
 * previous one, so labels nest.
 */
#include "foundation/stallwatchdog.h"

#include "foundation/eventlog.h"

#include <QElapsedTimer>
#include <QTimer>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

std::atomic<const char *> g_label {nullptr};
StallWatchdog *g_instance = nullptr;
// Beats this often; a gap longer than the threshold is a stall.
constexpr int kBeatMs = 10;

} // namespace

struct StallWatchdog::Private
{
    int threshold = 100;
    QElapsedTimer clock;
    QTimer beat;
    std::atomic<qint64> lastBeat {0};
    std::atomic<qint64> longest {0};
    std::atomic<int> count {0};
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread watcher;

    void watch()
    {
        bool reported = false;
        std::unique_lock<std::mutex> lock(mutex);
        while (
            !wake.wait_for(lock, std::chrono::milliseconds(kBeatMs), [this] { return stopping; })) {
            // Example with a threshold of 100: the last beat at 500 ms and the clock at 620 give
            // an age of 120, so one report is printed. The next beat drops the age and rearms the
            // report.
            const qint64 age = clock.elapsed() - lastBeat.load();
            if (age <= threshold) {
                reported = false;
                continue;
            }
            if (reported)
                continue;
            // Reported once per stall, while it lasts: its label is still set.
            reported = true;
            const char *label = g_label.load();
            std::fprintf(stderr, "varnock: main thread stalled over %d ms in %s\n", threshold,
                         label ? label : "(no label)");
        }
    }
};

StallWatchdog::StallWatchdog(int thresholdMs, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->threshold = thresholdMs;
    d->clock.start();
    d->beat.setInterval(kBeatMs);
    d->beat.setTimerType(Qt::PreciseTimer);
    connect(&d->beat, &QTimer::timeout, this, [this]() {
        const qint64 now = d->clock.elapsed();
        // The expected 10 ms is subtracted, so beats at 1000 and 1130 give a 120 ms stall. On-time
        // beats give about zero or less, which longestStallMs clamps to zero.
        const qint64 stall = now - d->lastBeat.exchange(now) - kBeatMs;
        if (stall > d->longest.load())
            d->longest = stall;
        if (stall > d->threshold) {
            ++d->count;
            AddLog(QStringLiteral("StallWatchdog"), QStringLiteral("Stall"),
                   QString::number(stall) + QStringLiteral(" ms"));
        }
    });
    d->beat.start();
    d->watcher = std::thread([this]() { d->watch(); });
    g_instance = this;
}

StallWatchdog::~StallWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // Set under the mutex so that the wait's predicate sees it. The thread is joined before
        // Private is destroyed.
        d->stopping = true;
    }
    d->wake.notify_all();
    d->watcher.join();
    if (g_instance == this)
        g_instance = nullptr;
}

qint64 StallWatchdog::longestStallMs() const
{
    return qMax<qint64>(0, d->longest.load());
}

int StallWatchdog::stallCount() const
{
    return d->count.load();
}

void StallWatchdog::reset()
{
    // Restarting the beat clock keeps the time before the reset out of the next gap.
    d->lastBeat = d->clock.elapsed();
    d->longest = 0;
    d->count = 0;
}

StallWatchdog *StallWatchdog::instance()
{
    return g_instance;
}

// Only the pointer is kept, so the text must stay valid as long as the watcher may print it. A
// string literal meets this.
StallLabel::StallLabel(const char *label)
    : m_previous(g_label.exchange(label))
{
}

StallLabel::~StallLabel()
{
    g_label = m_previous;
}
