/*
 * Carries out a tidy plan file by file under a journal, undoes a journal, and ends one that was
 * cut short, then lets the package table and scan markers follow the moves. apply fixes every
 * set-aside target, writes the whole plan to a new journal and only then calls runApply. runApply
 * groups neighbouring actions of one item, checks each file's size and time, moves it and writes
 * one journal line per file. undo and finish reopen a journal for appending, let resolve settle
 * moves whose lines were lost, and hand over to runUndo or runApply. Both loops stop between items
 * when the stop flag is set or a journal write has failed.
 */
#include "tidy/tidyapply.h"

#include "tidy/filemove.h"

#include "foundation/apppath.h"
#include "foundation/eventlog.h"
#include "scan/packageindex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <cstdio>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("TidyRunner", text);
}

const QString kClass = QStringLiteral("Tidy");

void log(const QString &step, const QString &text)
{
    AddLog(kClass, step, text);
}

// Turns a failed move into the reason shown for a skipped item; any outcome without its own text
// carries the mover's error string.
QString moveFailure(const FileMove::Result &r)
{
    switch (r.outcome) {
    case FileMove::Outcome::TargetExists:
        return QCoreApplication::translate("TidyRunner", "Something is already at the new name");
    case FileMove::Outcome::SourceMissing:
        return QCoreApplication::translate("TidyRunner", "The file is no longer there");
    case FileMove::Outcome::OtherVolume:
        return QCoreApplication::translate("TidyRunner", "The new place is on another volume");
    default:
        return QCoreApplication::translate("TidyRunner", "The file could not be moved: %1")
            .arg(r.error);
    }
}

// Tests of a kill in the middle of an apply: with VARNOCK_TIDY_PAUSE_AFTER=N
// the apply waits for ever once N files have moved and their lines are written.
void pauseForTests(int moved, TidyJournal &journal)
{
    // Read once per process, so a later change to the variable has no effect; unset or not a
    // number gives 0.
    static const int pauseAfter = qEnvironmentVariableIntValue("VARNOCK_TIDY_PAUSE_AFTER");
    // Pauses only when the count of moves made in this call equals N exactly, so N = 3 stops right
    // after the third file; 0 or less never pauses.
    if (pauseAfter <= 0 || moved != pauseAfter)
        return;
    (void)journal.flush();
    // The batch is handed to the file before the marker is printed, so a test that kills the
    // process on seeing it finds the done lines of all N files.
    std::fputs("paused\n", stderr);
    std::fflush(stderr);
    for (;;)
        QThread::sleep(60);
}

bool isSystemTrash(const TidyAction &a, Trash::Place place)
{
    return a.kind == TidyAction::Trash && place == Trash::Place::System;
}

// The indexes of one item's actions, which follow one another.
struct ItemActions
{
    int from = 0, to = 0; // [from, to)
    struct Iterator
    {
        int n;
        int operator*() const { return n; }
        Iterator &operator++()
        {
            ++n;
            return *this;
        }
        bool operator!=(const Iterator &o) const { return n != o.n; }
    };
    Iterator begin() const { return {from}; }
    Iterator end() const { return {to}; }
    int first() const { return from; }
    int size() const { return to - from; }
};

// The actions, item by item, in order.
std::vector<ItemActions> itemsOf(const QVector<TidyAction> &actions)
{
    std::vector<ItemActions> items;
    // A new group starts whenever the item differs from the first action of the current group, so
    // items 7, 7, 9, 7 give [0,2), [2,3) and [3,4); only neighbouring actions are held together.
    for (int i = 0; i < actions.size(); ++i) {
        if (items.empty() || actions.at(items.back().from).item != actions.at(i).item)
            items.push_back({i, i});
        items.back().to = i + 1;
    }
    return items;
}

} // namespace

int TidyOutcome::doneCount() const
{
    return int(std::count_if(actions.cbegin(), actions.cend(),
                             [](const TidyAction &a) { return a.done; }));
}

int TidyOutcome::skippedCount() const
{
    // An action that was never reached has neither done nor a reason, so after a stop the done and
    // skipped counts together can fall short of the total.
    return int(std::count_if(actions.cbegin(), actions.cend(),
                             [](const TidyAction &a) { return !a.done && !a.reason.isEmpty(); }));
}

qint64 TidyOutcome::doneBytes() const
{
    qint64 total = 0;
    for (const TidyAction &a : actions)
        total += a.done ? a.bytes : 0;
    return total;
}

TidyRunner::TidyRunner(const std::atomic<bool> *stop, Progress progress)
    : m_stop(stop)
    , m_progress(std::move(progress))
{
}

// Starts a fresh apply: a copy of the plan with cleared results and fixed set-aside targets is
// journalled and synced, and runApply then works through it with every state Pending. If the
// journal cannot be created, nothing moves and out carries only the journal path and the error.
TidyOutcome TidyRunner::apply(const TidyPlan &plan, Trash::Place place, QString journalPath)
{
    TidyOutcome out;
    if (journalPath.isEmpty())
        journalPath = TidyJournal::newPath();
    out.journal = journalPath;
    TidyJournal::Contents c;
    c.kind = plan.kind;
    c.place = place;
    c.actions = plan.actions;
    QSet<QString> taken;
    for (TidyAction &a : c.actions) {
        // Results carried in from the plan are cleared, so only what this run records counts as
        // done or as a reason.
        a.reason.clear();
        a.done = false;
        // Set-aside places are chosen now, so the journal knows them before anything moves.
        if (a.kind == TidyAction::Trash && place == Trash::Place::SetAside)
            a.to = Trash::setAsidePath(a.from, a.root, &taken);
    }
    // The journal gets the copy with set-aside targets filled in, so an undo or finish knows where
    // each of those files went.
    TidyPlan journalled = plan;
    journalled.actions = c.actions;
    TidyJournal journal;
    QString error;
    // Nothing moves unless its journal is safe on disk first.
    if (!journal.create(journalPath, journalled, place, &error)) {
        out.error = tr("The journal could not be written: %1").arg(error);
        log(QStringLiteral("Apply"), out.error);
        return out;
    }
    c.states.fill(TidyJournal::State::Pending, c.actions.size());
    runApply(journal, c, out);
    return out;
}

// Serves both a fresh apply and a finish, so some states may already be Done or Skipped. Each
// item's files are checked, then moved in order; a failure moves the parts that already moved back
// and skips the whole item. out then gets the actions, with done taken from the states, and the
// list of moves.
void TidyRunner::runApply(TidyJournal &journal, TidyJournal::Contents &c, TidyOutcome &out)
{
    out.kind = c.kind;
    const int total = int(c.actions.size());
    int finished = 0;
    // Settled actions of a resumed journal count as finished from the start: a finish of 10
    // actions with 4 settled reports progress from 4 of 10.
    for (const TidyJournal::State s : std::as_const(c.states))
        finished += s != TidyJournal::State::Pending ? 1 : 0;
    // Each journal call is written before && journalOk, so it is still attempted after an earlier
    // failure; once journalOk is false, the loop stops before the next item.
    bool journalOk = true;
    int movedNow = 0;
    QSet<QString> knownFolders;
    FileMove::Mover mover;
    // Marks every action of the item Skipped with one reason and journals each one, so the parts
    // of a set are never reported apart.
    const auto skipItem = [&](const ItemActions &item, const QString &reason) {
        for (const int n : item) {
            c.states[n] = TidyJournal::State::Skipped;
            c.actions[n].reason = reason;
            journalOk = journal.skipped(n, reason) && journalOk;
        }
    };

    QVector<int> moved;
    for (const ItemActions &item : itemsOf(c.actions)) {
        // Whether an item is still to do is judged by its first action alone; a finish passes over
        // items settled before the cut.
        if (c.states.at(item.first()) != TidyJournal::State::Pending)
            continue;
        // Stop and journal failure are checked only here, so an item that has begun always runs to
        // its end or to its rollback.
        if (stopRequested() || !journalOk) {
            out.stopped = stopRequested();
            break;
        }
        // Every file of the item as it was planned, before any of them moves.
        QString changed;
        // Every file is stamped before any of them moves, so one missing or changed part skips the
        // whole set with nothing moved; the first problem found gives the reason.
        for (const int n : item) {
            const TidyAction &a = c.actions.at(n);
            const FileMove::Stamp s = mover.stamp(a.from);
            if (!s.exists)
                changed = tr("The file is no longer there");
            else if (s.size != a.bytes || s.modifiedNs != a.modifiedNs)
                changed = tr("The file changed after the plan was made");
            if (!changed.isEmpty())
                break;
        }
        if (!changed.isEmpty()) {
            skipItem(item, changed);
            finished += int(item.size());
            continue;
        }
        moved.clear();
        QString failure;
        for (const int n : item) {
            TidyAction &a = c.actions[n];
            // A non-trash action whose target equals its source stays put. It joins moved so the
            // rollback passes over it, but it gets no Done state and no journal line.
            if (a.kind != TidyAction::Trash && a.to == a.from) {
                moved.append(n); // a part whose name stays
                continue;
            }
            // The trash chooses the final path; it is kept in a.to for the done line and for undo.
            if (isSystemTrash(a, c.place)) {
                const Trash::Moved m = Trash::toSystemTrash(a.from);
                if (!m.ok) {
                    failure = tr("The file could not be moved to the trash: %1").arg(m.error);
                    break;
                }
                a.to = m.to;
            } else {
                if (a.to.isEmpty()) {
                    failure = tr("No place in the set-aside folder");
                    break;
                }
                // A rename stays in its folder; a move's folder is made once.
                if (a.kind != TidyAction::Rename) {
                    const QString folder = QFileInfo(a.to).path();
                    QString created, error;
                    if (!knownFolders.contains(folder)
                        && !FileMove::makeFolders(folder, &created, &error)) {
                        failure = error;
                        break;
                    }
                    knownFolders.insert(folder);
                    // Folders this run created go into c.folders and get a synced journal line, so
                    // an undo can remove them once they are empty.
                    if (!created.isEmpty()) {
                        c.folders << created;
                        journalOk = journal.folderMade(created) && journalOk;
                    }
                }
                // The rename never replaces an existing file; anything already at the target ends
                // as a TargetExists skip.
                const FileMove::Result r = mover.renameNoReplace(a.from, a.to);
                if (!r.ok()) {
                    failure = moveFailure(r);
                    break;
                }
            }
            moved.append(n);
            c.states[n] = TidyJournal::State::Done;
            // The done line carries a target only for the system trash, the one destination not
            // already written in the action lines.
            journalOk = journal.done(n, isSystemTrash(a, c.place) ? a.to : QString()) && journalOk;
            pauseForTests(++movedNow, journal);
        }
        // Parts go back newest first, the reverse of the order in which they moved.
        if (!failure.isEmpty()) {
            // A set goes whole or not at all: the parts already moved go back.
            for (auto it = moved.crbegin(); it != moved.crend(); ++it) {
                TidyAction &a = c.actions[*it];
                if (a.to == a.from)
                    continue;
                // A part that cannot go back is only logged and stays at its new place; a trashed
                // part that does come back has its trash record dropped.
                if (FileMove::renameNoReplace(a.to, a.from).ok()) {
                    if (isSystemTrash(a, c.place))
                        Trash::forgetTrashRecord(a.to);
                } else {
                    log(QStringLiteral("Apply.Back"), a.to + QStringLiteral(" -> ") + a.from);
                }
            }
            log(QStringLiteral("Apply.Skip"),
                c.actions.at(item.first()).from + QStringLiteral(": ") + failure);
            // These skipped lines follow the done lines of the parts that moved, and read keeps
            // the last state given for an action, so the item reads back as Skipped.
            skipItem(item, failure);
        }
        // The whole item counts as finished whatever became of it, and progress names its first
        // action.
        finished += int(item.size());
        if (m_progress)
            m_progress(finished, total, c.actions.at(item.first()));
    }
    // Stopped or not, the journal is complete: what was not moved stays where it is.
    if (!journalOk || !journal.end(TidyJournal::Phase::Applied))
        out.error = tr("The journal could not be written: %1").arg(journal.error());

    out.actions = std::move(c.actions);
    out.moves.reserve(out.actions.size());
    for (int n = 0; n < out.actions.size(); ++n) {
        TidyAction &a = out.actions[n];
        // done comes only from Done states; Pending actions left by a stop stay false with an
        // empty reason.
        a.done = c.states.at(n) == TidyJournal::State::Done;
        // Files that kept their path are not listed, and a trashed file's new path is empty
        // because it has left the library.
        if (a.done && a.to != a.from)
            out.moves.append({a.from, a.kind == TidyAction::Trash ? QString() : a.to});
    }
}

// Puts back the named journal, or the newest one not fully undone. A journal cut during an apply
// is resolved first. An undo line is written unless the journal is already undoing, so a cut undo
// carries on where it stopped.
TidyOutcome TidyRunner::undo(QString journalPath)
{
    TidyOutcome out;
    if (journalPath.isEmpty())
        journalPath = TidyJournal::lastUndoable();
    out.journal = journalPath;
    TidyJournal::Contents c;
    QString error;
    if (journalPath.isEmpty()) {
        out.error = tr("There is nothing to undo");
        return out;
    }
    if (!TidyJournal::read(journalPath, &c, &error)) {
        out.error = tr("The journal %1 cannot be read: %2").arg(journalPath, error);
        return out;
    }
    TidyJournal journal;
    if (!journal.append(journalPath, &error)) {
        out.error = tr("The journal could not be written: %1").arg(error);
        return out;
    }
    if (c.phase == TidyJournal::Phase::Applying)
        resolve(journal, c);
    // The undo line is synced; if it cannot be written, nothing is moved back.
    if (c.phase != TidyJournal::Phase::Undoing && !journal.beginUndo()) {
        out.error = tr("The journal could not be written: %1").arg(journal.error());
        return out;
    }
    c.phase = TidyJournal::Phase::Undoing;
    runUndo(journal, c, out);
    return out;
}

// Ends a journal in the direction it was going; for a journal that reads as applying or applied,
// its remaining Pending items run.
TidyOutcome TidyRunner::finish(const QString &journalPath)
{
    TidyOutcome out;
    out.journal = journalPath;
    TidyJournal::Contents c;
    QString error;
    if (!TidyJournal::read(journalPath, &c, &error)) {
        out.error = tr("The journal %1 cannot be read: %2").arg(journalPath, error);
        return out;
    }
    // A cut undo goes through undo, which reads the journal again and carries the undo to its end.
    if (c.phase == TidyJournal::Phase::Undoing)
        return undo(journalPath);
    TidyJournal journal;
    if (!journal.append(journalPath, &error)) {
        out.error = tr("The journal could not be written: %1").arg(error);
        return out;
    }
    // resolve settles moves whose done lines were lost, so runApply moves only files still at
    // their old place.
    resolve(journal, c);
    runApply(journal, c, out);
    return out;
}

// Settles from the file system what the journal left open. While undoing, a Done action whose file
// is back at its source and gone from its target becomes Undone. Otherwise a Pending action whose
// source is gone becomes Done if a file of the planned size is at its target, or Skipped with a
// logged reason. Failed journal writes here are not reported.
void TidyRunner::resolve(TidyJournal &journal, TidyJournal::Contents &c)
{
    const bool undoing = c.phase == TidyJournal::Phase::Undoing;
    for (int n = 0; n < c.actions.size(); ++n) {
        TidyAction &a = c.actions[n];
        const TidyJournal::State state = c.states.at(n);
        if (undoing) {
            // A move back whose end was not written: the file is at home again.
            if (state == TidyJournal::State::Done && FileMove::stamp(a.from).exists
                && !FileMove::stamp(a.to).exists) {
                c.states[n] = TidyJournal::State::Undone;
                (void)journal.undone(n);
            }
            continue;
        }
        if (state != TidyJournal::State::Pending)
            continue;
        if (FileMove::stamp(a.from).exists)
            continue; // not moved yet: finishing moves it, undoing leaves it
        // With no done line naming it, a trashed file's place is looked up in the system trash by
        // its source path and size.
        if (isSystemTrash(a, c.place))
            a.to = Trash::findInSystemTrash(a.from, a.bytes);
        const FileMove::Stamp there = a.to.isEmpty() ? FileMove::Stamp() : FileMove::stamp(a.to);
        // Only the size is compared, not the time; an empty target never counts as found.
        if (there.exists && there.size == a.bytes) {
            c.states[n] = TidyJournal::State::Done;
            (void)journal.done(n, a.to);
        } else {
            const QString reason = tr("The file was found neither at its old nor at its new place");
            c.states[n] = TidyJournal::State::Skipped;
            a.reason = reason;
            (void)journal.skipped(n, reason);
            log(QStringLiteral("Resolve"), a.from + QStringLiteral(": ") + reason);
        }
    }
}

// Moves back every Done action, newest first, after checking that the file at its target still has
// the planned size. A file that cannot go back keeps its Done state and gets a reason, so the
// journal ends Applied and can be undone again; only when none is left does it end Undone.
void TidyRunner::runUndo(TidyJournal &journal, TidyJournal::Contents &c, TidyOutcome &out)
{
    out.kind = c.kind;
    // c.phase is Undoing here, so moves back whose undone lines were lost are settled before the
    // list is built.
    resolve(journal, c);
    QVector<int> todo;
    for (int n = int(c.actions.size()) - 1; n >= 0; --n) {
        if (c.states.at(n) == TidyJournal::State::Done)
            todo.append(n);
    }
    const int total = int(todo.size());
    int finished = 0;
    bool journalOk = true;
    // back marks only what this call put back; out takes done from it, not from the states.
    QVector<bool> back(c.actions.size(), false);
    for (const int n : std::as_const(todo)) {
        if (stopRequested() || !journalOk) {
            out.stopped = stopRequested();
            break;
        }
        TidyAction &a = c.actions[n];
        QString failure;
        // An action whose path never changed needs no move and counts as put back.
        if (a.to != a.from) {
            const FileMove::Stamp s = FileMove::stamp(a.to);
            if (!s.exists) {
                failure = tr("The file is no longer at %1").arg(a.to);
            } else if (s.size != a.bytes) {
                failure = tr("The file at %1 changed since it was moved").arg(a.to);
            } else {
                QString created, error;
                // The result of makeFolders is ignored; if the folder cannot be made, the rename
                // that follows fails and gives the reason.
                FileMove::makeFolders(QFileInfo(a.from).path(), &created, &error);
                const FileMove::Result r = FileMove::renameNoReplace(a.to, a.from);
                if (!r.ok())
                    failure = moveFailure(r);
                else if (isSystemTrash(a, c.place))
                    Trash::forgetTrashRecord(a.to);
            }
        }
        if (failure.isEmpty()) {
            back[n] = true;
            c.states[n] = TidyJournal::State::Undone;
            journalOk = journal.undone(n) && journalOk;
        } else {
            a.reason = failure;
            log(QStringLiteral("Undo.Skip"), a.from + QStringLiteral(": ") + failure);
        }
        ++finished;
        if (m_progress)
            m_progress(finished, total, a);
    }
    // Created folders are handed to removeEmptyFolders newest first, so a folder made inside
    // another comes before its parent.
    for (auto it = c.folders.crbegin(); it != c.folders.crend(); ++it)
        FileMove::removeEmptyFolders(*it);
    bool left = false;
    for (const TidyJournal::State s : std::as_const(c.states))
        left = left || s == TidyJournal::State::Done;
    // A failed journal write leaves no end line, so the journal still reads as undoing and is
    // listed as interrupted.
    if (!journalOk)
        out.error = tr("The journal could not be written: %1").arg(journal.error());
    else if (!left)
        (void)journal.end(TidyJournal::Phase::Undone);
    else
        (void)journal.end(TidyJournal::Phase::Applied); // what stayed can be undone again

    for (int n = 0; n < c.actions.size(); ++n) {
        TidyAction a = c.actions.at(n);
        // For an undo, "done" is "put back"; the moves run backwards.
        a.done = back.at(n);
        if (!back.at(n) && c.states.at(n) != TidyJournal::State::Done)
            continue; // never moved: nothing to say
        // The pair is reversed for an undo; a file back from the trash has an empty old path
        // because the library did not hold it.
        if (a.done && a.to != a.from)
            out.moves.append({a.kind == TidyAction::Trash ? QString() : a.to, a.from});
        out.actions.append(a);
    }
}

namespace {

// data/game/all/<the folder's last name>/<the file's name>, as the walk makes it.
QString markerOf(const QString &path)
{
    // For D:/pkgs/Games/x.pkg the marker is Games/x.pkg under the app's data/game/all folder; the
    // result is empty when that folder is unknown or the file's folder has no name.
    const QString all = appFolderPath(QStringLiteral("data/game/all"));
    const QFileInfo file(QDir::fromNativeSeparators(path));
    const QString folderName = QFileInfo(file.path()).fileName();
    if (all.isEmpty() || folderName.isEmpty())
        return QString();
    return QDir(all).filePath(folderName + QLatin1Char('/') + file.fileName());
}

} // namespace

// An empty list returns true without touching the table. Each pair moves or drops its table entry
// and moves the empty marker file; a pair with no old path, a file back from the trash, only gets
// a marker.
bool followMoves(const QVector<QPair<QString, QString>> &moves)
{
    if (moves.isEmpty())
        return true;
    PackageIndex index;
    for (const auto &[from, to] : moves) {
        const QByteArray nativeFrom = QFile::encodeName(from);
        if (!from.isEmpty() && !to.isEmpty())
            index.moveEntry(nativeFrom, QFile::encodeName(to));
        else if (!from.isEmpty())
            index.dropEntry(nativeFrom);

        const QString oldMarker = from.isEmpty() ? QString() : markerOf(from);
        if (!oldMarker.isEmpty())
            QFile::remove(oldMarker);
        const QString newMarker = to.isEmpty() ? QString() : markerOf(to);
        if (!newMarker.isEmpty()) {
            QDir().mkpath(QFileInfo(newMarker).path());
            QFile marker(newMarker);
            // An existing marker is left as it is; one that cannot be made is only logged and does
            // not change the result.
            if (!marker.exists() && !marker.open(QIODevice::WriteOnly))
                log(QStringLiteral("Marker"),
                    newMarker + QStringLiteral(": ") + marker.errorString());
        }
    }
    // The result reflects only the table's save; removing and creating markers is not checked.
    return index.save({});
}
