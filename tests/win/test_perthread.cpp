// Per-thread objects on Windows: each thread has its own, and it is destroyed
// when that thread ends, on memory that is still its own. Many threads end
// here: a destructor run on freed memory corrupts the heap and crashes this
// program.

#include "foundation/perthread.h"
#include "wintest.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex g_lock;
std::vector<std::string> g_destroyed; // in the order destroyed

struct Tracked
{
    std::string name = "unnamed";
    std::vector<int> data = std::vector<int>(1000, 7);
    ~Tracked()
    {
        std::lock_guard<std::mutex> locker(g_lock);
        g_destroyed.push_back(data.size() == 1000 && data.back() == 7 ? name : "corrupt:" + name);
    }
};

std::vector<std::string> takeDestroyed()
{
    std::lock_guard<std::mutex> locker(g_lock);
    std::vector<std::string> taken;
    taken.swap(g_destroyed);
    return taken;
}

} // namespace

WIN_TEST(PerThreadObjectIsTheThreadsOwnAndEndsWithTheThread)
{
    takeDestroyed();
    Tracked *first = nullptr;
    Tracked *again = nullptr;
    std::thread([&] {
        first = &PerThread<Tracked>::get();
        first->name = "worker";
        again = &PerThread<Tracked>::get();
        CHECK(takeDestroyed().empty()); // alive while its thread runs
    }).join();
    CHECK(first == again);
    CHECK_EQ(PerThread<Tracked>::get().name, std::string("unnamed")); // this thread's own
    CHECK_EQ(takeDestroyed(), std::vector<std::string> {"worker"});
}

WIN_TEST(PerThreadObjectsOfManyEndingThreadsAreDestroyedIntact)
{
    takeDestroyed();
    std::vector<std::thread> threads;
    for (int i = 0; i < 64; ++i)
        threads.emplace_back([] {
            PerThread<Tracked>::get().name = "ok";
            PerThread<std::string>::get().assign(200, 'x'); // a second object
        });
    for (std::thread &thread : threads)
        thread.join();
    CHECK_EQ(takeDestroyed(), std::vector<std::string>(64, "ok"));
}

WIN_TEST(ObjectsGivenOnAThreadAreDestroyedLastGivenFirst)
{
    takeDestroyed();
    std::thread([] {
        for (const char *name : {"a", "b", "c"}) {
            auto *object = new Tracked;
            object->name = name;
            CHECK(PerThreadWin::destroyAtThreadEnd(
                object, [](void *made) { delete static_cast<Tracked *>(made); }));
        }
    }).join();
    CHECK_EQ(takeDestroyed(), (std::vector<std::string> {"c", "b", "a"}));
}
