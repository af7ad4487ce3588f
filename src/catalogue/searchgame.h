#pragma once

#include "foundation/mytypes.h"

#include <QString>

#include <optional>

// The title search of one title. A plain object, used once: create it with the
// title ID, fill IsCash/GameInfo (on a cache hit), Category, GameInfo.platform
// and Folder, call Execute, read the fields. Execute may run on a worker thread
// when Stale and LocalCashByCaller are set.
class TSearchGameThread
{
public:
    explicit TSearchGameThread(const QString &code);

    // One call of the platform catalogue's search interface. `failed` is set
    // when the request failed in transport.
    static TGame GetMainGameInfo(const QString &Code, const QString &GamePlatform,
                                 const QString &Folder, bool *failed = nullptr);
    // Reads the search interface's answer into `game` (found, code, title,
    // region, icon); an answer that is not a successful JSON object leaves the
    // title unknown, one nested too deep to read sets `error` (not checked).
    // `Folder` names a title the catalogue does not know.
    static void ReadSearchAnswer(const QString &body, const QString &Folder, TGame &game);

    // The whole lookup: search (unless cached), key, latest version (also for
    // a cached record older than the freshness age), shared cache, cover.
    // Never fails.
    void Execute();

    bool SetImageGame(const TGame &game);

    QString Folder;
    QString Category;
    bool IsCash = false;
    TGame GameInfo;

    // Set by a caller that runs Execute on a worker thread: whether the cached
    // record is stale (judged on the main thread), and that the shared cache's
    // local layer is written by the caller (SetCashLocal, main thread) when
    // CashWritten comes out true.
    std::optional<bool> Stale;
    bool LocalCashByCaller = false;
    bool CashWritten = false;

    // Set by Execute when a request failed in transport; the outcome was then
    // not written to the shared cache.
    bool CatalogueFailed = false;
    // Set by Execute when a cached record was stale and its version was asked
    // again (whatever the answer).
    bool Refreshed = false;
};
