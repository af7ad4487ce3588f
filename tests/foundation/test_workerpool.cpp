// The threads of the program's background work: at most the maximum at once,
// queued work dropped unrun on request, and threads joined to their very end.
#include "foundation/workerpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A gate that work waits at until the test opens it.
class Gate
{
public:
    void open()
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> locker(m_lock);
        m_changed.wait(locker, [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
};

std::atomic<bool> g_exitCleanUpDone {false};

// Stands for the thread-exit clean-up of the libraries a worker used (Qt's
// event dispatcher leaves glib's): slow, and after the work has ended.
struct SlowThreadExit
{
    void touch() { }
    ~SlowThreadExit()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        g_exitCleanUpDone.store(true);
    }
};
thread_local SlowThreadExit t_slowExit;

} // namespace

TEST(WorkerPool, DestroyedPoolHasJoinedItsThreadsThroughTheirExitCleanUp)
{
    g_exitCleanUpDone.store(false);
    {
        WorkerPool pool;
        pool.start([] { t_slowExit.touch(); });
        ASSERT_TRUE(pool.waitForDone(30000));
    }
    EXPECT_TRUE(g_exitCleanUpDone.load())
        << "a thread of the pool was still ending after the pool was gone";
}

TEST(WorkerPool, RunsEveryWorkWithNoMoreThreadsAtOnceThanItsMaximum)
{
    WorkerPool pool(2);
    EXPECT_EQ(pool.maxThreadCount(), 2);
    std::atomic<int> running {0};
    std::atomic<int> most {0};
    std::atomic<int> done {0};
    for (int i = 0; i < 24; ++i) {
        pool.start([&] {
            const int now = ++running;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) { }
            std::this_thread::yield();
            --running;
            ++done;
        });
    }
    ASSERT_TRUE(pool.waitForDone(30000));
    EXPECT_EQ(done.load(), 24);
    EXPECT_LE(most.load(), 2);
}

TEST(WorkerPool, ClearDropsTheQueuedWorkUnrunAndDestroysIt)
{
    WorkerPool pool(1);
    Gate started;
    Gate gate;
    std::atomic<int> ran {0};
    pool.start([&] {
        started.open();
        gate.pass();
        ++ran;
    });
    started.pass(); // the one thread is held by this work: the rest stays queued
    auto token = std::make_shared<int>(0);
    for (int i = 0; i < 3; ++i)
        pool.start([&ran, token] { ++ran; });
    EXPECT_EQ(token.use_count(), 4);
    pool.clear();
    EXPECT_EQ(token.use_count(), 1) << "dropped work keeps what it holds";
    gate.open();
    ASSERT_TRUE(pool.waitForDone(30000));
    EXPECT_EQ(ran.load(), 1);
}

TEST(WorkerPool, WaitForDoneTimesOutWhileWorkRunsAndARaisedMaximumTakesTheQueue)
{
    WorkerPool pool(1);
    Gate gate;
    std::atomic<int> ran {0};
    pool.start([&] {
        gate.pass();
        ++ran;
    });
    Gate second;
    pool.start([&] {
        ++ran;
        second.open();
    });
    EXPECT_FALSE(pool.waitForDone(50));
    // A second thread takes the queued work while the first is held.
    pool.setMaxThreadCount(2);
    second.pass();
    EXPECT_EQ(ran.load(), 1);
    gate.open();
    ASSERT_TRUE(pool.waitForDone(30000));
    EXPECT_EQ(ran.load(), 2);
}
