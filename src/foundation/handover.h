#pragma once

#include "foundation/workerpool.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <utility>

// Work handed to another thread through Qt: a pool's queue or a queued call.
// Qt orders the hand-over with locks inside its own library, which
// ThreadSanitizer does not see (Qt is not instrumented); these helpers tell it,
// so that its reports are about our code. In other builds they are the plain
// Qt calls.
#if defined(__SANITIZE_THREAD__)
#define VARNOCK_HANDOVER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VARNOCK_HANDOVER_TSAN 1
#endif
#endif

#ifdef VARNOCK_HANDOVER_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace HandOver {

#ifdef VARNOCK_HANDOVER_TSAN
// One token for every hand-over, as the receiving side may read nothing the
// sender wrote (not even a captured pointer) before it has taken it.
inline char token;
#endif

// What this thread wrote so far is seen by the thread that calls received()
// after it.
inline void sent()
{
#ifdef VARNOCK_HANDOVER_TSAN
    __tsan_release(&token);
#endif
}

inline void received()
{
#ifdef VARNOCK_HANDOVER_TSAN
    __tsan_acquire(&token);
#endif
}

} // namespace HandOver

#ifdef VARNOCK_HANDOVER_TSAN
// For the few reads of Qt's own storage of a queued call, which the sending
// thread fills after it has announced the hand-over.
#define VARNOCK_NO_TSAN __attribute__((no_sanitize("thread")))
#else
#define VARNOCK_NO_TSAN
#endif

// pool->start(work). The task is built before the hand-over is announced.
template<typename Work> void startOnPool(WorkerPool *pool, Work work)
{
    std::function<void()> task = [work = std::move(work)]() mutable {
        HandOver::received();
        work();
    };
    HandOver::sent();
    pool->start(std::move(task));
}

// A step on its way to another thread; deleted unrun when Qt drops the call
// (its receiver was destroyed first).
template<typename Step> class QueuedStep
{
public:
    explicit QueuedStep(Step *step)
        : m_step(step)
    {
    }
    VARNOCK_NO_TSAN QueuedStep(QueuedStep &&other) noexcept
        : m_step(other.m_step)
    {
        other.m_step = nullptr;
    }
    QueuedStep(const QueuedStep &) = delete;
    QueuedStep &operator=(const QueuedStep &) = delete;
    VARNOCK_NO_TSAN ~QueuedStep() { delete m_step; }

    VARNOCK_NO_TSAN void operator()()
    {
        HandOver::received();
        const std::unique_ptr<Step> step(m_step);
        m_step = nullptr;
        (*step)();
    }

private:
    Step *m_step;
};

// Queues `step` to the thread of `context`, as a queued invokeMethod does.
template<typename Step> void queueToThreadOf(QObject *context, Step step)
{
    auto *pending = new Step(std::move(step));
    HandOver::sent();
    QMetaObject::invokeMethod(context, QueuedStep<Step>(pending), Qt::QueuedConnection);
}
