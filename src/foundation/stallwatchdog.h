#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

// Reports every stall of the main thread over a threshold (100 ms): a timer
// on the main thread beats, a thread of its own watches the beat, and a stall
// is written to stderr and the event log with the label the main thread had
// set (StallLabel) when it began. Started by debug and test builds, and by
// benchmarks, which read the longest stall.
class StallWatchdog : public QObject
{
    Q_OBJECT
public:
    explicit StallWatchdog(int thresholdMs = 100, QObject *parent = nullptr);
    ~StallWatchdog() override;

    // The longest stall seen since the start or the last reset, in ms
    // (every gap between beats counts, also those under the threshold).
    qint64 longestStallMs() const;
    int stallCount() const;
    void reset();

    // The one started last, or nullptr.
    static StallWatchdog *instance();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Names what the main thread does while it lives, for the watchdog's reports.
class StallLabel
{
public:
    explicit StallLabel(const char *label);
    ~StallLabel();
    StallLabel(const StallLabel &) = delete;
    StallLabel &operator=(const StallLabel &) = delete;

private:
    const char *m_previous;
};
