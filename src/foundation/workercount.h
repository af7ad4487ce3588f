#pragma once

#include <QMutex>
#include <QWaitCondition>

// Counts the running workers of one kind, so that a caller (the program when
// it closes, a test) can wait until they have ended. Any thread.
class WorkerCount
{
public:
    void started();
    void finished();
    // True once none runs; false when `msecs` passed first (-1: no limit).
    bool waitForAll(int msecs = -1);

private:
    QMutex m_lock;
    QWaitCondition m_done;
    int m_running = 0;
};
