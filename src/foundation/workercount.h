#pragma once

#include <condition_variable>
#include <memory>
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
    // started() now, finished() once the last copy of the token is gone: a
    // work that holds it counts until it has run, or was dropped unrun.
    std::shared_ptr<void> track();
    // True once none runs; false when `msecs` passed first (-1: no limit).
    bool waitForAll(int msecs = -1);

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    int m_running = 0;
};
