#pragma once

// PerThread<T>::get(): the calling thread's own T, made on its first use and
// destroyed when the thread ends; what `thread_local T` gives where that is
// sound.
//
// With MinGW-w64 it is not: thread-local variables are emulated, and at a
// thread's exit their storage is freed before the destructors of the
// thread-local objects run on it, so every thread that ends (a worker pool's
// idle thread, the pools joined at exit) corrupts the heap. There the object
// lives on the heap, found through a thread-local pointer (no destructor),
// and Windows destroys it at the thread's end (destroyAtThreadEnd).

#include <type_traits>

#ifdef _WIN32
namespace PerThreadWin {
// Calls destroy(object) when the calling thread ends, after every object it
// was given earlier on this thread (last given, first destroyed). False, with
// nothing registered, when Windows has no slot left.
bool destroyAtThreadEnd(void *object, void (*destroy)(void *));
} // namespace PerThreadWin
#endif

template<typename T> class PerThread
{
public:
    static T &get()
    {
#ifdef _WIN32
        static_assert(std::is_trivially_destructible_v<T *>);
        thread_local T *object = nullptr;
        if (!object) {
            object = new T();
            // Without a slot it stays until the process ends: a leak, not a crash.
            PerThreadWin::destroyAtThreadEnd(object,
                                             [](void *made) { delete static_cast<T *>(made); });
        }
        return *object;
#else
        thread_local T object;
        return object;
#endif
    }
};
