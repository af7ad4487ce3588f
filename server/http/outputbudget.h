#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace recordd {

// The answer bytes that connections hold until their readers take them, kept
// under one total, so that a crowd of slow readers cannot pin the server's
// memory. Past the total, the connections that take their answers slowest
// are closed first; an answer counts as slow only after a grace time, so a
// reader is judged on what it took, not on a fresh start.
class OutputBudget
{
public:
    using Clock = std::chrono::steady_clock;

    // One connection's answer while it is being sent.
    class Answer
    {
    public:
        // `close` ends the connection; the budget calls it at most once, from
        // any thread, and it must not block.
        explicit Answer(std::function<void()> close)
            : m_close(std::move(close))
        {
        }

    private:
        friend class OutputBudget;
        std::function<void()> m_close;
        // Guarded by the budget's mutex.
        uint64_t m_size = 0; // memory held
        uint64_t m_sent = 0; // bytes the reader took
        Clock::time_point m_started;
        size_t m_index = 0; // in m_answers while held
        bool m_held = false;
    };

    OutputBudget(uint64_t total, std::chrono::milliseconds grace);

    // Holds `bytes` more of memory for `answer` (its first call starts its
    // clock); closes the slowest other readers when they do not fit. False
    // when they do not fit even then: nothing is held.
    [[nodiscard]] bool hold(const std::shared_ptr<Answer> &answer, uint64_t bytes,
                            Clock::time_point now = Clock::now());
    // `bytes` of the answer went to its reader: how fast it reads. The memory
    // stays held until release(), as the answer's buffer does.
    void sent(const std::shared_ptr<Answer> &answer, uint64_t bytes);
    // The answer is done or its connection closed: what it held is free.
    void release(const std::shared_ptr<Answer> &answer);

    uint64_t held() const;
    // Connections closed to stay within the budget, since the start.
    uint64_t closedReaders() const { return m_closedReaders; }

private:
    void drop(size_t index);

    const uint64_t m_total;
    const std::chrono::milliseconds m_grace;
    mutable std::mutex m_mutex;
    uint64_t m_held = 0; // the memory of all answers in progress
    std::vector<std::shared_ptr<Answer>> m_answers;
    std::atomic<uint64_t> m_closedReaders {0};
};

} // namespace recordd
