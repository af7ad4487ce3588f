#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "foundation/mytypes.h"
#include "foundation/workerpool.h"
#include "scan/packagefile.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class CacheMaxAgeOfRun;
class Table;
class WalkGate;
class TMyDataModule;
struct WalkEvent;
class TSearchGameThread;
class TSyncGameThread;
namespace net {
class RequestPolicy;
}

// The game library controller: walks package folders and keeps the game
// table cdsPs4 of a data module in step with the package files found, looks
// every new title up on a bounded pool of workers (at most 4 requests at once
// to one host), runs the background syncs of "Check Update" and "Game Info" on
// another, and runs the whole check ("Find Game"), which ends when its last
// lookup has ended. Stop() cancels the lookups and syncs under way.
//
// It never touches a widget. What the window shows is told through signals:
// message() must be connected directly (the shell shows a modal box and the
// walk goes on after it), the others may be connected any way. All of it runs
// on the main thread; workers hand their results back to it.
class GameLibrary : public QObject
{
    Q_OBJECT
public:
    // Looks one new title up and writes the outcome into its row, now or later
    // (LookUpGame hands it to a worker).
    using Lookup = std::function<void(const QString &code, const QString &platform,
                                      const QString &category, const QString &folder)>;

    // Sync workers that run at the same time, unless setMaxSyncThreads says otherwise.
    static constexpr int defaultSyncThreads = 16;
    // Lookups at once: the setting LongValue/lookupThreads unless setLookupThreads.
    static constexpr int defaultLookupThreads = 8;

    explicit GameLibrary(TMyDataModule *dataModule, QObject *parent = nullptr);
    // Cancels and waits for the workers still running; their results are dropped.
    ~GameLibrary() override;

    // Replaces the lookup AddGame uses (LookUpGame by default).
    void setLookup(Lookup lookup);

    // Walks `folder` and every folder below it on the calling thread (a scan
    // run walks on a worker), depth first, the package files of a folder
    // before its subfolders; calls AddGame for every "*.pkg" file whose name
    // holds a title ID (parsePackageName) and writes its empty marker file into
    // data/game/all/<last component of the folder>. A "*.pkg" file without one
    // is logged and counted as not recognised.
    //
    // Entries are met in the order NTFS lists them, by name compared without
    // regard to case, on every platform, so a walk is the same everywhere and
    // every time. Names that are not valid UTF-8 are still walked and their
    // markers keep the exact bytes; the texts given to AddGame carry U+FFFD.
    //
    // A folder that does not exist is reported with message() and skipped.
    // False when a folder cannot be listed or a marker cannot be written: the
    // whole run must end, and lastError() tells why.
    bool FindGameOfFolder(const QString &folder, const QString &category);

    // Adds the title's row with state 5 ("Loading") and hands it to the lookup.
    // A title already in the table keeps the highest version met (compared as
    // numbers) and is not looked up again: a higher version only moves its
    // state between up to date and outdated, and its folder becomes the row's.
    // An empty version is "01.00" for a new PS4 row and unknown for a PS5 one.
    void AddGame(const QString &code, const QString &version, const QString &platform,
                 const QString &category, const QString &folder);

    // The package files of the current run, in the order met, with their
    // findings once the walk has ended.
    // The counter's words: "Checked 3 of 4 titles", with ", 1 could not be
    // checked" when some were not, in the digits of the window's language.
    static QString checkedCountText(int checked, int titles, int notChecked);
    const QVector<PackageFile> &packageFiles() const { return m_files; }
    // The files of one title, in the order met.
    QVector<PackageFile> filesOfTitle(const QString &code) const;
    // Files moved by a clean-up or a rename (old path -> new path; an empty
    // new path left the library, an empty old path came back): the file
    // list and its findings follow, and a row whose folder moved shows the
    // new one, without a walk. Emits packageFilesChanged.
    void filesMoved(const QVector<QPair<QString, QString>> &moves);
    // The library folders of the current run, as walked, and their categories.
    QStringList libraryRoots() const { return m_roots; }
    QString categoryOfRoot(const QString &root) const { return m_rootCategories.value(root); }
    // Header reads of the last walk (files not in the read-once table, or changed).
    int headersRead() const { return m_headersRead; }

    QString lastError() const;

    // The "*.pkg" files of the current run whose names hold no title ID, as
    // full paths in the order met.
    QStringList notRecognisedFiles() const { return m_notRecognised; }

    // --- Title lookup and status ---

    // The shared cache first, else the catalogue on a worker; the outcome is
    // written into the title's row when the worker has ended.
    void LookUpGame(const QString &code, const QString &platform, const QString &category,
                    const QString &folder);
    int runningLookups() const { return m_lookupsRunning; }
    void setLookupThreads(int count);
    int lookupThreads() const;
    // Writes a finished search into the row of `requestedCode` (the title ID
    // LookUpGame was called with) and counts it as finished.
    void SetSearchResult(const TSearchGameThread &search, const QString &requestedCode);
    // "Check Update": a sync for every visible row that is found, has no error
    // and is not up to date. False when there is no game table.
    bool SyncAllGames();
    // Starts a sync of the title's row when it is found and had no error.
    void SyncGame(const QString &code);
    // The completion step of a worker (main thread, once per worker).
    void SyncGameTerminate(TSyncGameThread *worker);
    // "Check this title now": looks the title of the row up again in the
    // catalogue whatever its state (a row that could not be checked included),
    // as a scan looks up a title the cache does not know: on a lookup worker,
    // the outcome written into the row on the main thread. The row shows
    // Loading meanwhile; Stop ends it as it ends a scan's lookups. False when
    // a scan run is under way or there is no such row.
    bool RecheckGame(const QString &code);
    bool isRechecking() const { return m_rechecking; }

    int CountStartThread() const { return m_countStartThread; }
    int CountFinishThread() const { return m_countFinishThread; }
    int runningSyncs() const { return m_runningSyncs; }
    void setMaxSyncThreads(int count);
    int maxSyncThreads() const;

    // --- Scan run ---

    // "Find Game" (btnLoad): rebuilds the game table from the enabled
    // configured folders, or from ParamFolder alone, and restores the window
    // state whatever happens. A click during a run is ignored.
    void FindGame();
    // Starts the walk of the next FindGame() now, over the folders it would
    // walk now, while something else is waited for (varnock-check loads the
    // game cache meanwhile): it reads headers and listings ahead, but tells
    // nothing, logs nothing and makes no marker until FindGame() takes it
    // over. Destroyed before that, the library ends it having told nothing.
    void prepareFindGame();
    // "Check Update" (btnSyncGame).
    void CheckUpdate();
    // The scan side of "Game Info" on the current row: starts a sync when the
    // row is neither up to date nor outdated (state 0 or 1), is found and had
    // no error. True when a sync started.
    bool GameInfoSync();
    bool isScanRunning() const { return m_scanRunning; }
    // Stop (the button, Esc): cancels the lookups and syncs under way. Rows
    // not yet checked end at state 2 ("Warning": not checked), never Loading.
    void Stop();
    // A scan run or syncs are under way (what Stop would end).
    bool isBusy() const { return m_scanRunning || m_runningSyncs > 0 || m_rechecking; }

    // Enabled states of the three buttons, as this controller last set them.
    bool isFindGameEnabled() const { return m_findGameEnabled; }
    bool isCheckUpdateEnabled() const { return m_checkUpdateEnabled; }
    bool isGameInfoEnabled() const { return m_gameInfoEnabled; }
    // The filter list decides "Check Update" too.
    void setCheckUpdateEnabled(bool enabled);

Q_SIGNALS:
    // A message the user must confirm (plain box, OK button).
    void message(const QString &text);
    // The progress bar pbCountThread.
    void progressMaximumChanged(int maximum);
    void progressPositionChanged(int position);
    // "Find Game" (btnLoad) and "Game Info" (btnGameInfo).
    void findGameEnabledChanged(bool enabled);
    void gameInfoEnabledChanged(bool enabled);

    // "Check Update" (btnSyncGame).
    void checkUpdateEnabledChanged(bool enabled);
    // The panel pnlLoading ("Loading games, Please wait").
    void loadingPanelVisibleChanged(bool visible);
    // The progress bar pbCountThread shown or hidden.
    void progressVisibleChanged(bool visible);
    // The counter panel pnlCountThread: "3" after a title search, "3/7" for syncs.
    void countTextChanged(const QString &text);
    // The game table bound to the window's data source dsPs4, or detached.
    void tableAttachedChanged(bool attached);
    // The filter list back to its first item, "All" (the table's filter is off).
    void filterResetRequested();
    // Open the settings page, as a click on its tile does.
    void settingsPageRequested();
    // Run the "Game Info" command on the current row (one handed-over package).
    void gameInfoRequested();
    // The list of files not recognised changed (emptied at the start of a run).
    void notRecognisedChanged(const QStringList &files);
    // The package files and their findings changed (emptied at the start of a
    // run, complete after the walk).
    void packageFilesChanged();
    // A scan run began / ended (after its window state was restored).
    void scanStarted();
    void scanFinished();
    // Every lookup started has ended.
    void lookupsFinished();
    // Every sync worker started has ended.
    void syncsFinished();
    // isBusy() changed: the Stop button shows while it is true.
    void busyChanged(bool busy);

private:
    // What the walk met, applied on the main thread in the order met.
    void applyWalkEvent(WalkEvent &&e);
    void walkedFolder();
    // A package file the walk met: kept, and its title's row added or updated.
    void addPackage(WalkEvent &&e);
    void addRow(const QString &code, const QString &version, const QString &platform,
                const QString &category, const QString &folder, bool setsVersion);
    void findingsOfRun();
    // The walk of a scan run runs on a worker and hands what it meets over in
    // batches, so rows appear as it goes and the window answers throughout.
    struct WalkFolder
    {
        QString path, category;
    };
    void startWalk(const QVector<WalkFolder> &folders);
    // The folders a scan run walks now (ParamFolder, else the enabled
    // configured ones); none when no folder is set at all.
    QVector<WalkFolder> foldersOfRun() const;
    void applyWalkBatch(QVector<WalkEvent> &&batch);
    void walkEnded(bool ok, const QString &error, int headersRead);
    void cancelWalk();
    Table *table();
    void setFindGameEnabled(bool enabled);
    void setGameInfoEnabled(bool enabled);
    void resetCounters();
    void showSyncCount();
    struct PendingLookup
    {
        QString code, platform, category, folder;
        int sequence; // the order the walk met the title
        bool fresh = false; // the catalogue is asked whatever the cache holds
    };
    static constexpr int kServerBatch = 100;
    static constexpr int kWalkBatch = 50;
    static constexpr int kWalkBatchMs = 50;
    void startLookup(const PendingLookup &lookup, bool serverAsked);
    // Asks the record server for the misses collected so far.
    void askServer();
    // Looks up the titles of an answered batch from `from` on.
    void startServerAnswered(const QVector<PendingLookup> &batch, int from);
    static constexpr int kStartChunk = 25;
    void lookupEnded(const TSearchGameThread &search, const QString &requestedCode, int sequence);
    void lookupsDrainedCheck();
    // The window back after the re-checks of "Check this title now".
    void recheckEnded();
    void showLookupCount();
    // Rows that could not be checked (state Warning).
    int notCheckedCount() const;
    void endRunWhenDone();
    void finishRun();
    void setBusy();

    TMyDataModule *m_dataModule;
    Lookup m_lookup;
    QString m_lastError;
    QStringList m_notRecognised;
    QVector<PackageFile> m_files;
    QStringList m_roots;
    QHash<QString, QString> m_rootCategories;
    int m_headersRead = 0;
    // Titles whose local version came from a game or patch package (an
    // add-on or part only gave the row its default).
    QSet<QString> m_versionFromPackage;
    // Titles known on disk, shown while the catalogue gives none: a game's
    // header title before a patch's, then one read from a file name; never an
    // add-on's.
    struct LocalTitle
    {
        QString title;
        int rank = 0;
    };
    QHash<QString, LocalTitle> m_localTitles;
    // Keeps the file's title for its title ID when it beats the one known; true then.
    bool offerLocalTitle(const QString &code, const PackageFile &file);
    // The row of `code` takes its local title while the catalogue has given none.
    void showLocalTitle(const QString &code);

    int m_countStartThread = 0;
    int m_countFinishThread = 0;
    int m_runningSyncs = 0;
    bool m_findGameEnabled = true;
    bool m_checkUpdateEnabled = true;
    bool m_gameInfoEnabled = true;
    bool m_scanRunning = false;
    bool m_rechecking = false;
    bool m_walking = false;
    bool m_stopped = false;
    bool m_busy = false;
    // The run being ended, kept for its end (handed-over folder, outcome).
    QString m_runParamFolder;
    bool m_runOk = true;
    int m_lookupsStarted = 0;
    int m_lookupsRunning = 0;
    // The run's ended lookups by the order the walk met their titles, with
    // the cache record each wrote (none: nothing written). They reach the
    // local layer in that order as soon as every earlier one has ended, so
    // the cache file is the same whatever order the answers came in, and it
    // is saved as the run goes (a killed run keeps what it learnt).
    QMap<int, std::optional<TGame>> m_cashWrites;
    int m_cashReleased = 0; // the next sequence to reach the local layer
    void releaseCashWrites();
    QVector<PendingLookup> m_serverAsks;
    // A walk started by prepareFindGame() that FindGame() has not taken over.
    std::shared_ptr<WalkGate> m_walkGate;
    bool m_walkPrepared = false;
    WorkerPool m_walkPool;
    std::shared_ptr<std::atomic<bool>> m_walkCancel;
    std::unique_ptr<CacheMaxAgeOfRun> m_walkAge;
    WorkerPool m_syncPool;
    WorkerPool m_lookupPool;
    std::unique_ptr<net::RequestPolicy> m_lookupPolicy;
    std::unique_ptr<net::RequestPolicy> m_syncPolicy;
};
