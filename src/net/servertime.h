#pragma once

#include "foundation/mytypes.h"

#include <QString>

// The record server's date and time in Tehran ("yyyy-MM-dd hh:mm:ss"), empty
// until a TGetTimeThread has fetched it. Every access goes through one lock.
QString ServerTimeText();
void SetServerTimeText(const QString &text);

// The current moment split into parts. The date is the server's when known,
// else the local clock's; the time of day is always the local clock's.
// While the server time is unknown each call starts one TGetTimeThread.
// jalaliDate is the Persian solar date as year/MM/dd with "/" replaced by `separator`.
TMyDate GetCurrentDate(const QString &separator = QStringLiteral("/"));

// Fetches utils/today from the record server into the server time text, once,
// on the shared worker pool; at exit the transfer is cut short and the pool
// joined (WorkerPool::shutDownAll), so no worker outlives the application.
class TGetTimeThread
{
public:
    // Starts one worker in the background; the caller does not wait.
    static void start();
    // For tests and orderly shutdown: waits until no worker runs (-1: forever).
    static bool waitForAll(int msecs = -1);

private:
    TGetTimeThread() = default;
    void Execute();
};
