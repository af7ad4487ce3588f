#include "http/outputbudget.h"

#include <algorithm>

namespace recordd {

OutputBudget::OutputBudget(uint64_t total, std::chrono::milliseconds grace)
    : m_total(total)
    , m_grace(grace)
{
}

bool OutputBudget::hold(const std::shared_ptr<Answer> &answer, uint64_t bytes,
                        Clock::time_point now)
{
    std::vector<std::shared_ptr<Answer>> victims;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_held + bytes > m_total) {
            // The readers that have had their grace time, slowest first.
            struct Candidate
            {
                double rate;
                uint64_t pending;
                size_t index;
            };
            std::vector<Candidate> candidates;
            for (size_t i = 0; i < m_answers.size(); ++i) {
                const Answer &a = *m_answers[i];
                const auto age = now - a.m_started;
                if (m_answers[i] == answer || age < m_grace)
                    continue;
                const double seconds = std::chrono::duration<double>(age).count();
                candidates.push_back({double(a.m_sent) / seconds, a.m_size, i});
            }
            std::sort(candidates.begin(), candidates.end(),
                      [](const Candidate &x, const Candidate &y) {
                          return x.rate != y.rate ? x.rate < y.rate : x.pending > y.pending;
                      });
            uint64_t freed = 0;
            size_t taken = 0;
            while (taken < candidates.size() && m_held - freed + bytes > m_total)
                freed += candidates[taken++].pending;
            if (m_held - freed + bytes > m_total)
                return false;
            // Dropped from the back, so the indexes still to drop stay valid.
            std::vector<size_t> indexes;
            for (size_t i = 0; i < taken; ++i)
                indexes.push_back(candidates[i].index);
            std::sort(indexes.rbegin(), indexes.rend());
            for (size_t index : indexes) {
                victims.push_back(m_answers[index]);
                drop(index);
            }
            m_closedReaders += taken;
        }
        if (!answer->m_held) {
            answer->m_held = true;
            answer->m_started = now;
            answer->m_size = 0;
            answer->m_sent = 0;
            answer->m_index = m_answers.size();
            m_answers.push_back(answer);
        }
        answer->m_size += bytes;
        m_held += bytes;
    }
    for (const auto &victim : victims)
        victim->m_close();
    return true;
}

void OutputBudget::sent(const std::shared_ptr<Answer> &answer, uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (answer->m_held)
        answer->m_sent += bytes;
}

void OutputBudget::release(const std::shared_ptr<Answer> &answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (answer->m_held)
        drop(answer->m_index);
}

uint64_t OutputBudget::held() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
}

void OutputBudget::drop(size_t index)
{
    Answer &a = *m_answers[index];
    m_held -= a.m_size;
    a.m_held = false;
    if (index + 1 != m_answers.size()) {
        m_answers[index] = std::move(m_answers.back());
        m_answers[index]->m_index = index;
    }
    m_answers.pop_back();
}

} // namespace recordd
