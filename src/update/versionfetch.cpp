#include "update/versionfetch.h"

#include "foundation/backgroundcall.h"

void FetchLastClientVersion(QObject *context, std::function<void(const TVersion &)> done)
{
    // Its own pool: the tick that asks must not wait behind the reports and
    // server-time workers of the global one.
    static WorkerPool pool;
    runInBackground(
        &pool, context,
        [version = LastVersion()]() mutable {
            GetLastClientVersion(version);
            return version;
        },
        std::move(done));
}
