/*
 * Asks the record server which of many title codes it holds, blocking or on a small pool of its
 * own. FetchServerGames drops empty and repeated codes and sends one CGame query per slice of at
 * most ListQueryWire::kMaxInValues codes through fetchBatch, counting requests and failed ones.
 * AskServerGames runs it on askPool and hands the result back on the context's thread, where the
 * records join the local layer before done runs; waitForServerGames waits on that same pool.
 */
#include "catalogue/servergames.h"

#include "catalogue/gamecache.h"
#include "foundation/backgroundcall.h"
#include "foundation/eventlog.h"
#include "net/espoobject.h"
#include "net/listquerywire.h"

#include <QSet>

namespace {

const QString kLogClass = QStringLiteral("Utility");

WorkerPool &askPool()
{
    // Its own pool: a long batch must not hold a thread of the global pool,
    // which the server-time workers and others share.
    static WorkerPool pool;
    // A function-local static is initialised once, so the thread limit of two is set on the first
    // call, before any caller gets the pool.
    static const bool configured = [] {
        pool.setMaxThreadCount(2);
        return true;
    }();
    Q_UNUSED(configured);
    return pool;
}

// One request: the records of `batch` the server holds.
bool fetchBatch(const QStringList &batch, QVector<TGame> &games)
{
    TEspoObject query(QStringLiteral("CGame"));
    query.AddWhere(QStringLiteral("code"), QString::fromLatin1(ListQueryWire::kIn.data()), batch);
    // Codes are unique on the server: never more records than codes.
    query.SetMaxRecord(int(batch.size()));
    if (!query.Filter())
        return false;
    const Json *list = query.GetData();
    if (!list || !list->is_array())
        return false;
    for (const Json &record : *list) {
        TGame game;
        if (ReadServerGame(record, game))
            games.append(game);
        else
            AddLog(kLogClass, QStringLiteral("ServerGames.Record"), JsonText(record));
    }
    return true;
}

} // namespace

ServerGames FetchServerGames(const QStringList &codes)
{
    ServerGames result;
    QStringList unique;
    QSet<QString> seen;
    for (const QString &code : codes) {
        if (!code.isEmpty() && !seen.contains(code)) {
            seen.insert(code);
            unique.append(code);
        }
    }
    AddLog(kLogClass, QStringLiteral("ServerGames.Codes"), QString::number(unique.size()));
    // With N the limit, 2N+1 unique codes give three requests of N, N and 1 codes; a failed batch
    // only raises failedRequests, and the other batches still add their records.
    for (qsizetype at = 0; at < unique.size(); at += ListQueryWire::kMaxInValues) {
        ++result.requests;
        if (!fetchBatch(unique.mid(at, ListQueryWire::kMaxInValues), result.games))
            ++result.failedRequests;
    }
    AddLog(kLogClass, QStringLiteral("ServerGames.Found"), QString::number(result.games.size()));
    return result;
}

void AskServerGames(const QStringList &codes, QObject *context,
                    std::function<void(const ServerGames &)> done)
{
    runInBackground(
        &askPool(), context, [codes]() { return FetchServerGames(codes); },
        [done = std::move(done)](const ServerGames &result) {
            // This runs on the context's thread, so JoinCash never changes the local layer from
            // the worker.
            JoinCash(result.games);
            if (done)
                done(result);
        });
}

bool waitForServerGames(int msecs)
{
    return askPool().waitForDone(msecs);
}
