/*
 * Answers single-record lookups by an entity's unique text field in batches. Each caller of lookup
 * queues a Waiter from its own stack in m_pending and sleeps on that waiter's condition variable.
 * A batch thread takes the whole pending list under m_mutex, runs one statement for all its
 * distinct values and fills each waiter's record and ok. It then signals the first waiter, and
 * each woken waiter wakes its own followers before it builds its answer.
 */
#include "api/lookupbatch.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace recordd {

// Lives on the stack of its lookup call; the batch thread fills record and ok before it signals
// any waiter of the batch.
struct LookupBatcher::Waiter
{
    std::string value;
    std::string record; // JSON text, empty when not found
    bool ok = false;
    // Set under the waiter's own lock, so that waking it does not contend
    // for the batcher's lock.
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    // The answered batch and this waiter's place in it: each woken waiter
    // wakes four more, so the wake-ups run on many threads at once instead
    // of one after another on the batch thread.
    std::shared_ptr<const std::vector<Waiter *>> batch;
    size_t index = 0;

    // Stores the batch and this waiter's position under its own lock, so the woken thread sees
    // them together with done.
    void signal(std::shared_ptr<const std::vector<Waiter *>> answered, size_t at)
    {
        std::lock_guard<std::mutex> lock(mutex);
        batch = std::move(answered);
        index = at;
        done = true;
        wake.notify_one();
    }

    void wakeFollowers()
    {
        // Waiters form a tree with four children per node, so index i wakes 4i+1 to 4i+4. Example:
        // in a batch of 10, waiter 0 wakes 1 to 4, waiter 1 wakes 5 to 8, waiter 2 wakes 9, and
        // the rest wake none.
        constexpr size_t kFanOut = 4;
        for (size_t child = kFanOut * index + 1;
             child <= kFanOut * index + kFanOut && child < batch->size(); ++child)
            (*batch)[child]->signal(batch, child);
        // Drops this waiter's share of the batch vector, which is freed once the last woken waiter
        // has done the same.
        batch.reset();
    }
};

namespace {

// An array literal of text elements for one bound parameter: every element
// quoted, so that commas, braces and the word NULL stay plain text.
std::string textArrayLiteral(const std::vector<std::string> &values)
{
    // Each element is wrapped in double quotes, with quote and backslash escaped, and out.size() >
    // 1 tells whether a comma is needed. Example: values a"b and x give {"a\"b","x"}.
    std::string out = "{";
    for (const std::string &v : values) {
        if (out.size() > 1)
            out += ',';
        out += '"';
        for (char c : v) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    out += '}';
    return out;
}

} // namespace

bool isUniqueLookup(const ListQuery &q)
{
    // Offset 0 and a maxSize of at least 1 are required because the batcher always returns the
    // matching record when one exists. Order plays no part because at most one row can match.
    if (!q.entity || !q.entity->uniqueField || q.where.size() != 1 || q.offset != 0
        || q.maxSize < 1)
        return false;
    const WhereItem &w = q.where.front();
    return w.type == Condition::Equals && w.field->type == FieldType::Text
        && std::strcmp(w.field->name, q.entity->uniqueField) == 0
        && w.value.typeId() == QMetaType::QString && !w.value.toString().isNull();
}

LookupBatcher::LookupBatcher(Database &db, const EntityDef &entity)
    : m_db(db)
    , m_entity(entity)
{
    std::string cols;
    int i = 0;
    // m_keyColumn is the unique field's position in entity.fields and is used to read each result
    // row's key. The statement binds all the values of a batch as one text array.
    for (const FieldDef &f : entity.fields) {
        if (std::strcmp(f.name, entity.uniqueField) == 0)
            m_keyColumn = i;
        ++i;
    }
    m_sql = "SELECT " + columnList(entity) + " FROM " + entity.table + " WHERE \""
        + entity.uniqueField + "\" = ANY(?::text[])";
}

LookupBatcher::~LookupBatcher()
{
    {
        // Batch threads leave only when stopping is set and nothing is pending, so lookups queued
        // before destruction are still answered.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_work.notify_all();
    for (std::thread &t : m_threads)
        t.join();
}

StoreResult LookupBatcher::lookup(const std::string &value)
{
    Waiter self;
    self.value = value;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The threads start lazily, under the lock, with the first lookup.
        if (m_threads.empty()) {
            for (int i = 0; i < kThreads; ++i)
                m_threads.emplace_back(&LookupBatcher::batchLoop, this);
        }
        m_pending.push_back(&self);
        // Busy batch threads come back for the pending lookups by themselves.
        if (m_sleeping > 0)
            m_work.notify_one();
    }
    {
        std::unique_lock<std::mutex> own(self.mutex);
        self.wake.wait(own, [&] { return self.done; });
    }
    // Followers are woken before this thread builds its own result, so the fan-out does not wait
    // for it.
    self.wakeFollowers();
    StoreResult r;
    if (!self.ok)
        return r;
    r.status = StoreStatus::Ok;
    r.text = self.record.empty() ? std::string("{\"total\":0,\"list\":[]}")
                                 : "{\"total\":1,\"list\":[" + self.record + "]}";
    return r;
}

void LookupBatcher::batchLoop()
{
    for (;;) {
        auto batch = std::make_shared<std::vector<Waiter *>>();
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // m_sleeping changes only under m_mutex; lookup reads it to decide whether a notify is
            // needed.
            ++m_sleeping;
            m_work.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
            --m_sleeping;
            if (m_pending.empty())
                return;
            // The swap hands this thread every pending waiter and leaves an empty list for lookups
            // that arrive while it runs.
            batch->swap(m_pending);
        }
        runBatch(*batch);
        Waiter *first = batch->front();
        first->signal(std::move(batch), 0);
    }
}

void LookupBatcher::runBatch(const std::vector<Waiter *> &batch)
{
    // The keys view each waiter's own value string, which stays valid while that waiter is
    // blocked. Equal values share one array element, and all their waiters get the same record.
    std::unordered_map<std::string_view, std::vector<Waiter *>> byValue;
    std::vector<std::string> values;
    for (Waiter *w : batch) {
        auto &list = byValue[w->value];
        if (list.empty())
            values.push_back(w->value);
        list.push_back(w);
    }
    const bool ok = m_db.run([&](Session &s) {
        Statement *q = s.prepare(m_sql);
        if (!q)
            return false;
        q->addBindValue(QString::fromStdString(textArrayLiteral(values)));
        bool fine = q->exec();
        while (fine && q->next()) {
            // Rows whose key matches no requested value are skipped.
            const auto it = byValue.find(q->text(m_keyColumn));
            if (it == byValue.end())
                continue;
            std::string record;
            appendRecordJson(record, m_entity, *q);
            for (Waiter *w : it->second)
                w->record = record;
        }
        // lastError is also read after the loop, so a failure while fetching rows fails the whole
        // batch.
        fine = fine && q->lastError().isEmpty();
        if (!fine) {
            std::fprintf(stderr, "varnock-recordd: lookup failed: %s\n",
                         qPrintable(q->lastError()));
            s.markFailed();
        }
        q->finish();
        return fine;
    });
    // ok is the same for the whole batch; on failure lookup returns its default result, whatever
    // record text may have been written.
    for (Waiter *w : batch)
        w->ok = ok;
}

} // namespace recordd
