#include "foundation/workercount.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

void WorkerCount::started()
{
    QMutexLocker locker(&m_lock);
    ++m_running;
}

void WorkerCount::finished()
{
    QMutexLocker locker(&m_lock);
    if (--m_running == 0)
        m_done.wakeAll();
}

bool WorkerCount::waitForAll(int msecs)
{
    QDeadlineTimer deadline(msecs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(msecs));
    QMutexLocker locker(&m_lock);
    while (m_running > 0) {
        if (!m_done.wait(&m_lock, deadline))
            return false;
    }
    return true;
}
