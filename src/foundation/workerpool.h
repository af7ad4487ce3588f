#pragma once

#include <functional>
#include <memory>

// The threads the program's background work runs on. Unlike QThreadPool,
// whose threads (detached on Unix) may still be ending after waitForDone()
// has returned, a WorkerPool joins its threads: once shutDownAll() or the
// destructor has returned, no thread of the pool runs any code any more, not
// even the thread-exit clean-up of the libraries it used. The process can then
// tear down its statics and libraries without a thread still inside them.
//
// Threads are started on demand up to the maximum and end after a while idle.
// Standard primitives rather than Qt's: ThreadSanitizer sees through them.
class WorkerPool
{
public:
    // maxThreads <= 0: one per processor core.
    explicit WorkerPool(int maxThreads = 0);
    // Runs the queued work, then joins every thread.
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // Queues `work`; after shutDownAll() it is destroyed unrun.
    void start(std::function<void()> work);
    void setMaxThreadCount(int maxThreads);
    int maxThreadCount() const;
    // True once nothing is queued or running; false when `msecs` passed first
    // (-1: no limit).
    bool waitForDone(int msecs = -1);
    // Drops the work that has not started, unrun.
    void clear();

    // The pool for work that has no pool of its own. Never destroyed; joined
    // by shutDownAll().
    static WorkerPool *shared();

    // The end of the program's background work, when the application object
    // goes: every pool drops its queued work unrun and refuses new work, the
    // work under way is waited for, and every thread is joined. False when
    // some work was still running after `msecs`: its threads are left behind
    // rather than hanging the exit.
    static bool shutDownAll(int msecs);

private:
    struct Private;
    static void runThread(const std::shared_ptr<Private> &d);
    static void spawnWanted(const std::shared_ptr<Private> &d);

    std::shared_ptr<Private> d;
};
