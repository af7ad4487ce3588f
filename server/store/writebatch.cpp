/*
 * Lets concurrent create calls share one commit. Each caller queues a stack-held Job and waits.
 * Whichever caller finds no leader takes every queued job, runs them with the lock released, marks
 * them done and wakes the rest. A waiter whose job is still pending can then lead the next batch.
 */
#include "store/writebatch.h"

namespace recordd {

WriteBatcher::WriteBatcher(Database &db)
    : m_db(db)
{
}

StoreResult WriteBatcher::create(const EntityDef &entity, const FieldValues &values)
{
    // The Job lives on this caller's stack; the pointer queued below stays valid because this
    // function returns only after a leader has marked it done.
    Job job {&entity, &values, {}, false};
    std::unique_lock<std::mutex> lock(m_mutex);
    m_pending.push_back(&job);
    while (!job.done) {
        // Another caller is writing a batch; this job may be in it or may wait for the next one,
        // so sleep and recheck.
        if (m_leading) {
            m_done.wait(lock);
            continue;
        }
        m_leading = true;
        std::vector<Job *> batch;
        // Takes every job queued so far, this one included. Callers arriving during the write
        // queue into the emptied vector for the next leader.
        batch.swap(m_pending);
        // The lock is released while writing so that new jobs can queue meanwhile.
        lock.unlock();
        runBatch(batch);
        lock.lock();
        for (Job *j : batch)
            j->done = true;
        m_leading = false;
        m_done.notify_all();
    }
    return job.result;
}

void WriteBatcher::runBatch(const std::vector<Job *> &batch)
{
    m_db.run([&](Session &s) {
        // A transaction only pays off for two or more jobs. If it cannot be opened, the fallback
        // below runs.
        if (batch.size() > 1 && s.transaction()) {
            bool ok = true;
            for (Job *j : batch) {
                j->result = RecordStore::createIn(s, *j->entity, *j->values);
                // Any Failed result, or a failed commit, rolls the whole batch back. Then the loop
                // below redoes every job, overwriting the results set here.
                ok = ok && j->result.status != StoreStatus::Failed;
            }
            QString error;
            if (ok && s.commit(&error))
                return;
            s.rollback();
        }
        // Alone, or the batch failed: each record in a commit of its own.
        for (Job *j : batch)
            j->result = RecordStore::createIn(s, *j->entity, *j->values);
    });
}

} // namespace recordd
