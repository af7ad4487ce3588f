#pragma once

#include "foundation/mytypes.h"

#include <QString>

// The title search of one title. A plain object, used once on the main thread:
// create it with the title ID, fill IsCash/GameInfo (on a cache hit), Category,
// GameInfo.platform and Folder, call Execute, read the fields.
class TSearchGameThread
{
public:
    explicit TSearchGameThread(const QString &code);

    // One call of the platform catalogue's search interface. `failed` is set
    // when the request failed in transport.
    static TGame GetMainGameInfo(const QString &Code, const QString &GamePlatform,
                                 const QString &Folder, bool *failed = nullptr);

    // The whole lookup: search (unless cached), key, latest version (also for
    // a cached record older than the freshness age), shared cache, cover.
    // Never fails.
    void Execute();

    bool SetImageGame(const TGame &game);

    QString Folder;
    QString Category;
    bool IsCash = false;
    TGame GameInfo;

    // Set by Execute when a request failed in transport; the outcome was then
    // not written to the shared cache.
    bool CatalogueFailed = false;
    // Set by Execute when a cached record was stale and its version was asked
    // again (whatever the answer).
    bool Refreshed = false;
};
