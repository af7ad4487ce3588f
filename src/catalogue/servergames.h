#pragma once

#include "foundation/mytypes.h"

#include <QObject>
#include <QStringList>
#include <QVector>

#include <functional>

// What the record server knows of many titles, asked by code in batches:
// CGame "code" in (...), at most ListQueryWire::kMaxInValues codes a request.
// A title the local layer of the shared game cache misses is asked here before
// any catalogue request, since the server collects every installation's titles
// and the start-up load holds only 1,000 of them.
struct ServerGames
{
    QVector<TGame> games; // the records the server holds, in no particular order
    int requests = 0; // requests sent
    int failedRequests = 0; // requests that brought no list (their codes count as unknown)
    bool complete() const { return failedRequests == 0; }
};

// Asks the server for `codes` (empty and repeated codes are left out). Blocks
// until every batch has been answered; any thread. Records that cannot be read
// are left out, as if the server did not know them.
[[nodiscard]] ServerGames FetchServerGames(const QStringList &codes);

// Asks on a worker and, on the thread of `context` (the main thread), lets the
// records join the local layer (JoinCash) and then calls `done` with them. When
// `context` is destroyed first, nothing is joined and `done` is not called.
// The main thread never waits for the requests.
void AskServerGames(const QStringList &codes, QObject *context,
                    std::function<void(const ServerGames &)> done);

// Waits until no AskServerGames worker runs (tests, orderly shutdown); -1: forever.
bool waitForServerGames(int msecs = -1);
