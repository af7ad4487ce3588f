#pragma once

#include "store/recordstore.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace recordd {

// Creates that arrive together commit together. SQLite syncs its log at every
// commit; one sync for a batch instead of one per record is what keeps the
// write rate up with synchronous=FULL. The first waiting caller runs the batch
// of everyone waiting, the others sleep until their record is written, so
// every answer still follows its own commit. Only for entities without a
// unique field: no record of a batch can then spoil the others.
class WriteBatcher
{
public:
    explicit WriteBatcher(Database &db);

    [[nodiscard]] StoreResult create(const EntityDef &entity, const FieldValues &values);

private:
    struct Job
    {
        const EntityDef *entity;
        const FieldValues *values;
        StoreResult result;
        bool done = false;
    };
    void runBatch(const std::vector<Job *> &batch);

    Database &m_db;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::vector<Job *> m_pending;
    bool m_leading = false;
};

} // namespace recordd
