#pragma once

#include "scan/packageheader.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <utility>

// One file's stored header in the read-once table.
struct PackageIndexEntry
{
    QByteArray path;
    qint64 size = -1;
    qint64 modified = 0;
    PackageHeader header;
    bool met = false;
};
// Texts and numbers only: the table's list grows by moving its entries' bytes.
Q_DECLARE_TYPEINFO(PackageIndexEntry, Q_RELOCATABLE_TYPE);

// The read-once table of package headers: data/game/packages.dat, keyed by
// path, size and modification time. A file met again unchanged is not read
// again; a changed or new one is. Used by one walk at a time, on its thread.
class PackageIndex
{
public:
    // The table's file below the application folder; empty when there is none.
    static QString defaultPath();

    // Loads `path` (a missing or damaged file is an empty table; a damaged
    // one is logged).
    explicit PackageIndex(QString path = defaultPath());

    // The same without logging, to load on any thread beforehand: the walk
    // that takes it logs a damaged file with logLoadProblem().
    struct Quietly
    {
    };
    PackageIndex(Quietly, QString path = defaultPath());
    // Logs why the file was not loaded, when it was damaged (once).
    void logLoadProblem();
    // Why the file was not loaded, for the caller to log (once); empty when
    // it was loaded or missing.
    QString takeLoadProblem() { return std::exchange(m_loadProblem, QString()); }

    // The header of the file at `nativePath`: the stored one when its size and
    // modification time are the same, else `read` now (and stored).
    PackageHeader headerOf(const QByteArray &nativePath, qint64 size, qint64 modified,
                           const std::function<PackageHeader()> &read);

    // Whether the table holds the file's header for this size and time (so
    // headerOf() will not read it).
    bool isUnchanged(const QByteArray &nativePath, qint64 size, qint64 modified) const;

    // Writes the table back, replacing the file atomically, when it changed:
    // entries read this time are added, entries below one of `walkedRoots`
    // that were not met are dropped (their files are gone); others stay.
    // `written`, when given, is called once the file is written or failed,
    // before a failure is logged (another save under way may log first).
    bool save(const QStringList &walkedRoots, const std::function<void()> &written = {});

    // A file moved or renamed with its size and time unchanged: its entry
    // follows it, so its header is not read again. False when `from` has none.
    bool moveEntry(const QByteArray &from, const QByteArray &to);
    // A file gone from the library (moved to the trash): its entry is dropped.
    void dropEntry(const QByteArray &path);

    int headersRead() const { return m_headersRead; }
    int size() const { return int(m_entries.size()); }

private:
    using Entry = PackageIndexEntry;
    void load();

    QString m_path;
    QString m_loadProblem;
    // The file as loaded: the entries' paths are views into it (declared
    // before them, it is freed after them).
    QByteArray m_bytes;
    // The entries in the order first met, and where each path's entry is: a
    // first scan adds tens of thousands, and small hash nodes grow cheaply.
    QVector<Entry> m_entries;
    QHash<QByteArray, qsizetype> m_at;
    int m_headersRead = 0;
    int m_changed = 0;
};
