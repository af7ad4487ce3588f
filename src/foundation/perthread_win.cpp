// Win32 and the C++ standard library only (the Windows test program builds it
// too).

#include "foundation/perthread.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace PerThreadWin {

namespace {

using Objects = std::vector<std::pair<void *, void (*)(void *)>>;

// Windows calls this with the ending thread's list (fiber-local storage: its
// callback runs at the thread's end, apart from the emulated thread-locals).
void WINAPI destroyAll(void *list)
{
    auto *objects = static_cast<Objects *>(list);
    if (!objects)
        return;
    while (!objects->empty()) {
        const auto [object, destroy] = objects->back();
        objects->pop_back();
        destroy(object);
    }
    delete objects;
}

DWORD slot()
{
    static const DWORD allocated = FlsAlloc(destroyAll);
    return allocated;
}

// Qt's regular expressions keep a thread-local stack for their compiled
// matchers, destroyed at the thread's end like every other thread-local
// object: with the matchers' compilation off they never make it. Set before
// the first pattern is compiled; a value the user set is kept.
struct RegexpJitOff
{
    RegexpJitOff()
    {
        if (!std::getenv("QT_ENABLE_REGEXP_JIT"))
            _putenv_s("QT_ENABLE_REGEXP_JIT", "0");
    }
} regexpJitOff;

} // namespace

bool destroyAtThreadEnd(void *object, void (*destroy)(void *))
{
    const DWORD index = slot();
    if (index == FLS_OUT_OF_INDEXES)
        return false;
    auto *objects = static_cast<Objects *>(FlsGetValue(index));
    if (!objects) {
        objects = new Objects;
        if (!FlsSetValue(index, objects)) {
            delete objects;
            return false;
        }
    }
    objects->emplace_back(object, destroy);
    return true;
}

} // namespace PerThreadWin
