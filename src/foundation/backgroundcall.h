#pragma once

#include "foundation/handover.h"

#include <QMutex>
#include <QObject>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// Hands work to a pool thread and its result back to the thread of a context
// object (the main thread for a window or a controller), the way the program
// keeps blocking requests off the main thread. When the context is destroyed
// before the result is back, the result is dropped: the continuation never
// runs on a dead object.
class BackgroundDelivery
{
public:
    explicit BackgroundDelivery(QObject *context);
    ~BackgroundDelivery();
    BackgroundDelivery(const BackgroundDelivery &) = delete;
    BackgroundDelivery &operator=(const BackgroundDelivery &) = delete;

    // Any thread: queues `step` to the context's thread, or drops it when the
    // context is gone. The context cannot finish dying while a step is queued,
    // and a step queued to a dying object is removed with its other events.
    void post(std::function<void()> step);

private:
    struct Target
    {
        QMutex mutex;
        QObject *context = nullptr;
    };
    // Shared with the watch on the context, which may still run while this dies.
    std::shared_ptr<Target> m_target;
    QMetaObject::Connection m_watch;
};

// Runs `work()` on `pool` for its effect alone: nothing comes back.
template<typename Work> void runInBackground(WorkerPool *pool, Work work)
{
    startOnPool(pool, std::move(work));
}

// Runs `work()` on `pool`, then `deliver(result)` on the thread of `context`.
// For work without a result, `deliver()` takes none.
template<typename Work, typename Deliver>
void runInBackground(WorkerPool *pool, QObject *context, Work work, Deliver deliver)
{
    auto delivery = std::make_shared<BackgroundDelivery>(context);
    startOnPool(pool, [delivery, work = std::move(work), deliver = std::move(deliver)]() mutable {
        if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
            work();
            delivery->post(std::move(deliver));
        } else {
            auto result = work();
            delivery->post([deliver = std::move(deliver), result = std::move(result)]() mutable {
                deliver(std::move(result));
            });
        }
    });
}
