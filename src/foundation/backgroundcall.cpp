#include "foundation/backgroundcall.h"

BackgroundDelivery::BackgroundDelivery(QObject *context)
    : m_target(std::make_shared<Target>())
{
    m_target->context = context;
    if (!context)
        return;
    // Direct: runs in the destructor of the context, on its own thread, and
    // waits there for a post in progress.
    m_watch = QObject::connect(
        context, &QObject::destroyed, context,
        [target = m_target]() {
            QMutexLocker lock(&target->mutex);
            target->context = nullptr;
        },
        Qt::DirectConnection);
}

BackgroundDelivery::~BackgroundDelivery()
{
    // A long-lived context would otherwise gather one watch per call.
    QObject::disconnect(m_watch);
}

void BackgroundDelivery::post(std::function<void()> step)
{
    QMutexLocker lock(&m_target->mutex);
    if (!m_target->context)
        return;
    queueToThreadOf(m_target->context, std::move(step));
}
