#pragma once

#include "store/recordstore.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace recordd {

// Looks records up by their unique text field, many requests in one
// statement. Threads of its own run the lookups that are waiting, then
// the ones that came in meanwhile, and so on: a busy server makes one round
// trip to PostgreSQL for dozens of lookups instead of one each, and hands no
// lead from thread to thread. The answers are those of the one-by-one query:
// the field is unique, so each finds at most one record.
class LookupBatcher
{
public:
    LookupBatcher(Database &db, const EntityDef &entity);
    ~LookupBatcher();
    LookupBatcher(const LookupBatcher &) = delete;
    LookupBatcher &operator=(const LookupBatcher &) = delete;

    // {"total": 0|1, "list": [...]} as JSON text, or Failed.
    [[nodiscard]] StoreResult lookup(const std::string &value);

private:
    struct Waiter;
    // Two threads, so that one batch is read while the next one is sent.
    static constexpr int kThreads = 2;

    void batchLoop();
    void runBatch(const std::vector<Waiter *> &batch);

    Database &m_db;
    const EntityDef &m_entity;
    std::string m_sql;
    int m_keyColumn = 0;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::vector<Waiter *> m_pending;
    int m_sleeping = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads; // started by the first lookup
};

// True when the query is a plain lookup by the entity's unique text field,
// which LookupBatcher answers exactly.
bool isUniqueLookup(const ListQuery &query);

} // namespace recordd
