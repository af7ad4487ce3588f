#include "foundation/workerpool.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// An idle thread ends after this long, as QThreadPool's do.
constexpr std::chrono::seconds kIdleExpiry(30);

int threadsFor(int maxThreads)
{
    return maxThreads > 0 ? maxThreads : std::max(1, QThread::idealThreadCount());
}

} // namespace

struct WorkerPool::Private
{
    std::mutex lock;
    std::condition_variable workOrClose; // to idle threads
    std::condition_variable changed; // to waiters: work ended, a thread ended
    std::deque<std::function<void()>> queue;
    std::map<std::thread::id, std::thread> threads; // not yet past their last work
    std::vector<std::thread> ended; // past it, to be joined
    int maxThreads = 1;
    int idle = 0; // waiting for work, or starting
    int busy = 0;
    bool closed = false;
    bool abandoned = false; // closing gave up on a work still running

    // Refuses new work, drops the queued work unrun and joins every thread
    // once the work under way has ended. False, with the threads left
    // running, when `deadline` (null: none) passed first.
    bool closeAndJoin(const std::chrono::steady_clock::time_point *deadline)
    {
        std::deque<std::function<void()>> dropped;
        std::vector<std::thread> toJoin;
        bool allEnded = false;
        {
            std::unique_lock<std::mutex> locker(lock);
            closed = true;
            dropped.swap(queue);
            workOrClose.notify_all();
            const auto none = [this] { return threads.empty(); };
            if (deadline) {
                allEnded = changed.wait_until(locker, *deadline, none);
            } else {
                changed.wait(locker, none);
                allEnded = true;
            }
            toJoin.swap(ended);
            abandoned = !allEnded;
        }
        for (std::thread &thread : toJoin)
            thread.join();
        return allEnded;
    }

    struct Registry
    {
        std::mutex lock;
        std::vector<std::weak_ptr<Private>> pools;
        bool shutDown = false;
    };
    static Registry &registry()
    {
        // Never destroyed: pools that are statics unregister during static destruction.
        static Registry *const pools = new Registry;
        return *pools;
    }
};

WorkerPool::WorkerPool(int maxThreads)
    : d(std::make_shared<Private>())
{
    d->maxThreads = threadsFor(maxThreads);
    Private::Registry &registry = Private::registry();
    std::lock_guard<std::mutex> locker(registry.lock);
    // A pool made after the end of background work refuses work too.
    d->closed = registry.shutDown;
    registry.pools.push_back(d);
}

WorkerPool::~WorkerPool()
{
    {
        Private::Registry &registry = Private::registry();
        std::lock_guard<std::mutex> locker(registry.lock);
        auto &pools = registry.pools;
        pools.erase(std::remove_if(pools.begin(), pools.end(),
                                   [this](const std::weak_ptr<Private> &pool) {
                                       const std::shared_ptr<Private> alive = pool.lock();
                                       return !alive || alive == d;
                                   }),
                    pools.end());
    }
    bool abandoned = false;
    {
        std::lock_guard<std::mutex> locker(d->lock);
        abandoned = d->abandoned;
        if (abandoned) {
            // The exit gave up on these; they hold the shared state themselves.
            for (auto &thread : d->threads)
                thread.second.detach();
            for (std::thread &thread : d->ended)
                thread.detach();
        }
    }
    if (abandoned)
        return;
    waitForDone();
    d->closeAndJoin(nullptr);
}

// With the lock held: a thread for every queued work that no idle thread
// will take, up to the maximum.
void WorkerPool::spawnWanted(const std::shared_ptr<Private> &d)
{
    while (!d->closed && d->queue.size() > std::size_t(d->idle)
           && int(d->threads.size()) < d->maxThreads) {
        try {
            std::thread thread([d] { runThread(d); });
            const std::thread::id id = thread.get_id();
            d->threads.emplace(id, std::move(thread));
            ++d->idle; // until it takes its first work
        } catch (const std::system_error &) {
            return; // no thread to be had now: the threads there take the work
        }
    }
}

void WorkerPool::runThread(const std::shared_ptr<Private> &d)
{
    std::unique_lock<std::mutex> locker(d->lock);
    --d->idle; // counted as idle while starting
    for (;;) {
        if (!d->queue.empty()) {
            std::function<void()> next = std::move(d->queue.front());
            d->queue.pop_front();
            ++d->busy;
            locker.unlock();
            next();
            next = nullptr; // what it holds goes before it counts as done
            locker.lock();
            --d->busy;
            d->changed.notify_all();
            continue;
        }
        if (d->closed)
            break;
        ++d->idle;
        const bool woken = d->workOrClose.wait_for(locker, kIdleExpiry,
                                                   [&d] { return !d->queue.empty() || d->closed; });
        --d->idle;
        if (!woken)
            break;
    }
    // Joined by whoever next starts work, waits for the pool or closes it.
    const auto self = d->threads.find(std::this_thread::get_id());
    d->ended.push_back(std::move(self->second));
    d->threads.erase(self);
    d->changed.notify_all();
}

void WorkerPool::start(std::function<void()> work)
{
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> locker(d->lock);
        ended.swap(d->ended);
        if (!d->closed) {
            d->queue.push_back(std::move(work));
            spawnWanted(d);
            d->workOrClose.notify_one();
        }
    }
    for (std::thread &thread : ended)
        thread.join();
    // A refused `work` is destroyed here, unrun, outside the lock.
}

void WorkerPool::setMaxThreadCount(int maxThreads)
{
    std::lock_guard<std::mutex> locker(d->lock);
    d->maxThreads = threadsFor(maxThreads);
    spawnWanted(d);
}

int WorkerPool::maxThreadCount() const
{
    std::lock_guard<std::mutex> locker(d->lock);
    return d->maxThreads;
}

bool WorkerPool::waitForDone(int msecs)
{
    std::unique_lock<std::mutex> locker(d->lock);
    const auto done = [this] { return d->queue.empty() && d->busy == 0; };
    if (msecs < 0) {
        d->changed.wait(locker, done);
        return true;
    }
    return d->changed.wait_for(locker, std::chrono::milliseconds(msecs), done);
}

void WorkerPool::clear()
{
    std::deque<std::function<void()>> dropped;
    std::lock_guard<std::mutex> locker(d->lock);
    dropped.swap(d->queue);
    d->changed.notify_all();
    // Destroyed after the lock is released (declared before the locker).
}

WorkerPool *WorkerPool::shared()
{
    static WorkerPool *const pool = new WorkerPool;
    return pool;
}

bool WorkerPool::shutDownAll(int msecs)
{
    std::vector<std::shared_ptr<Private>> pools;
    {
        Private::Registry &registry = Private::registry();
        std::lock_guard<std::mutex> locker(registry.lock);
        registry.shutDown = true;
        for (const std::weak_ptr<Private> &pool : registry.pools) {
            if (std::shared_ptr<Private> alive = pool.lock())
                pools.push_back(std::move(alive));
        }
    }
    // Every pool refuses new work before any is waited for: work under way
    // that hands more to another pool has it dropped there, whatever the order.
    for (const std::shared_ptr<Private> &pool : pools) {
        std::lock_guard<std::mutex> locker(pool->lock);
        pool->closed = true;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(msecs);
    bool allEnded = true;
    for (const std::shared_ptr<Private> &pool : pools)
        allEnded = pool->closeAndJoin(&deadline) && allEnded;
    return allEnded;
}
