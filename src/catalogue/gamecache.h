#pragma once

#include "foundation/mytypes.h"
#include "net/jsonread.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

// The shared game cache: CGame records on the record server (the server
// layer) and their local copy cdsCashGameSite, saved to data/game/cashGame.dat.
// All of it runs on the main thread.

// Loads the local layer from the server once per run (PS4 records, at most
// 1000), falling back to cashGame.dat while the server gives no list.
void getLastVersion();
// The same with the request on a worker: the local layer is filled on the
// thread of `context` (the main thread), then `done` runs there; at once when
// nothing needs loading. Nothing runs when `context` is gone first.
void getLastVersionInBackground(QObject *context, std::function<void()> done);
// Waits until no such request runs (orderly shutdown, tests); -1: forever.
bool waitForCashLoads(int msecs = -1);

// One CGame record of the server as a game record (every field but `error`);
// false, leaving `game` untouched, when a field is missing or malformed.
[[nodiscard]] bool ReadServerGame(const Json &record, TGame &game);

// Lets records the server gave join the local layer (main thread): a code the
// layer lacks is appended, a row older than the server's record is replaced.
// Marks cashGame.dat for saving; the number of rows written.
int JoinCash(const QVector<TGame> &games);

// Fills `game` from the local layer when it holds `code`; leaves it untouched
// otherwise (the caller sees a hit by game.code being non-empty).
void GetCash(const QString &code, TGame &game);

// Writes `game` to both layers; the file is saved by flushCashFile(). Sets
// game.id to the new server id after an insert, and game.dateUpdate to the
// time written. Call it only with a definite catalogue answer.
void SetCash(TGame &game);
// Its two halves: the server layer (any thread; sets game.id and
// game.dateUpdate) and then the local layer (main thread).
void SetCashOnServer(TGame &game);
void SetCashLocal(const TGame &game);

// Writes a successful sync's latest version (and its key, when it has one) back
// to both layers of the title's existing record. Does nothing for an empty
// version or a title that is in neither layer.
void SetCashSyncResult(const QString &code, const QString &version, const QString &key);
// Its two halves, for a sync that writes the server from its worker thread
// (a thousand syncs must not queue their server calls on the main thread):
// the server record (any thread; `knownId` from cachedId() on the main thread,
// or empty to look the record up by code) and the local layer (main thread).
void SetCashSyncResultOnServer(const QString &code, const QString &version, const QString &key,
                               const QString &knownId, const QDateTime &written);
void SetCashSyncResultLocal(const QString &code, const QString &version, const QString &key,
                            const QDateTime &written);
// The server id the local layer holds for `code`, empty when none (main thread).
QString cachedId(const QString &code);

// Saves cashGame.dat (atomically) when the local layer changed since it was
// last saved. Called at the end of a scan, of the last running sync, by the
// game library controller's destructor and when the application quits.
void flushCashFile();

// Set once the local layer has been filled from the server; never cleared in a
// run except by resetCashLoaded() (tests).
bool isCashLoaded();
void resetCashLoaded();

// Path of data/game/cashGame.dat.
QString cashGameFilePath();

// Freshness: a cached record older than this many hours has its version asked
// again. From the setting LongValue/cacheMaxAgeHours (default 24) unless
// overridden for the run (varnock-check --max-age); a negative override clears it.
int cacheMaxAgeHours();
void setCacheMaxAgeHoursOverride(int hours);
// While one exists (on the main thread), the setting is read once, not once
// per cached title: a scan judges all its titles by the same age.
class CacheMaxAgeOfRun
{
public:
    CacheMaxAgeOfRun();
    ~CacheMaxAgeOfRun();
    CacheMaxAgeOfRun(const CacheMaxAgeOfRun &) = delete;
    CacheMaxAgeOfRun &operator=(const CacheMaxAgeOfRun &) = delete;
};
// The moment SetCash writes now, in UTC like the dateUpdate values the cache
// holds, to the second. Starts no server-time worker.
QDateTime cashNow();
// `now` defaults to cashNow().
bool isCashStale(const TGame &game, const QDateTime &now = QDateTime());

// Tells the front end about a damaged cashGame.dat: the file has been deleted,
// the message must be shown and the program must end in order.
class GameCacheNotifier : public QObject
{
    Q_OBJECT
public:
    static GameCacheNotifier *instance();

    // True once a damaged file was met in this run.
    bool cacheFileDamaged() const { return m_damaged; }
    void reset() { m_damaged = false; }
    // Marks the run and emits fatalCacheError (called by the cache itself).
    void reportDamaged();

    // The message shown to the user ("please run the program again").
    static QString damagedFileMessage();

Q_SIGNALS:
    // Delivered on the main thread; the receiver shows `message` and quits.
    void fatalCacheError(const QString &message);

private:
    bool m_damaged = false;
};
