#pragma once

#include <condition_variable>
#include <mutex>

// Counts the running workers of one kind, so that a caller (the program when
// it closes, a test) can wait until they have ended. Any thread.
//
// Standard primitives rather than Qt's: ThreadSanitizer sees through them,
// while QWaitCondition releases and retakes the lock inside Qt, unseen.
class WorkerCount
{
public:
    void started();
    void finished();
    // True once none runs; false when `msecs` passed first (-1: no limit).
    bool waitForAll(int msecs = -1);

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    int m_running = 0;
};
