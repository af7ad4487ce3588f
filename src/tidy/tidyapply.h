#pragma once

#include "tidy/tidyjournal.h"
#include "tidy/tidyplan.h"
#include "tidy/trash.h"

#include <QPair>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>

// What an apply, a finish or an undo did.
struct TidyOutcome
{
    TidyPlan::Kind kind = TidyPlan::CleanUp;
    QVector<TidyAction> actions; // each with `done`, and the reason of a skip
    QString journal;
    QString error; // the journal could not be written: nothing (more) was moved
    bool stopped = false;
    // Files that moved, old path -> new path; an empty new path left the
    // library (the trash), an empty old path came back to it.
    QVector<QPair<QString, QString>> moves;

    int doneCount() const;
    int skippedCount() const;
    qint64 doneBytes() const;
    bool allDone() const { return error.isEmpty() && !stopped && skippedCount() == 0; }
};

// Applies a plan, one file at a time, with a journal; undoes a journal; or
// ends one that was cut short. Each file's size and time are checked again
// just before it moves; a changed one is skipped with its reason, and a split
// set's parts move together or not at all. Stop takes effect between items.
// Runs on any thread; touches no table and no widget.
class TidyRunner
{
public:
    using Progress = std::function<void(int finished, int total, const TidyAction &action)>;

    explicit TidyRunner(const std::atomic<bool> *stop = nullptr, Progress progress = {});

    TidyOutcome apply(const TidyPlan &plan, Trash::Place place, QString journalPath = {});
    // Puts every file of the journal back (the newest undoable one when empty).
    TidyOutcome undo(QString journalPath = {});
    // Ends a journal cut short: a cut apply is finished, a cut undo is undone to its end.
    TidyOutcome finish(const QString &journalPath);

private:
    bool stopRequested() const { return m_stop && m_stop->load(std::memory_order_relaxed); }
    void runApply(TidyJournal &journal, TidyJournal::Contents &c, TidyOutcome &out);
    void runUndo(TidyJournal &journal, TidyJournal::Contents &c, TidyOutcome &out);
    // What the files say about moves the journal did not see end.
    void resolve(TidyJournal &journal, TidyJournal::Contents &c);

    const std::atomic<bool> *m_stop;
    Progress m_progress;
};

// The read-once table (packages.dat) and the scan's markers follow the moves
// of an outcome: a renamed file keeps its stored header, a trashed one leaves
// the table. False when the table could not be saved.
bool followMoves(const QVector<QPair<QString, QString>> &moves);
