/*
 * Counts running workers under one mutex; waiters wake when the count falls to zero.
 */
#include "foundation/workercount.h"

#include <chrono>

void WorkerCount::started()
{
    std::lock_guard<std::mutex> locker(m_lock);
    ++m_running;
}

void WorkerCount::finished()
{
    std::lock_guard<std::mutex> locker(m_lock);
    if (--m_running == 0)
        m_done.notify_all();
}

std::shared_ptr<void> WorkerCount::track()
{
    started();
    // A shared_ptr calls its deleter even for a null pointer, so releasing the last copy calls
    // finished(); this WorkerCount must outlive every token.
    return std::shared_ptr<void>(nullptr, [this](void *) { finished(); });
}

bool WorkerCount::waitForAll(int msecs)
{
    std::unique_lock<std::mutex> locker(m_lock);
    const auto none = [this] { return m_running == 0; };
    if (msecs < 0) {
        m_done.wait(locker, none);
        return true;
    }
    return m_done.wait_for(locker, std::chrono::milliseconds(msecs), none);
}
