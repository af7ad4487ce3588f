#pragma once

#include "tidy/tidyplan.h"
#include "tidy/trash.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>

// The record of one applied plan, in data/tidy/: every move (from, to, size,
// time) written and synced before the first file moves, then each move's end
// as it happens, so an apply cut short (a crash, a kill, a power cut) can be
// finished or undone at the next start. One JSON object a line; a line cut in
// half by a crash is ignored, the files themselves tell what it would have
// said.
class TidyJournal
{
public:
    enum class State { Pending, Done, Skipped, Undone };
    enum class Phase {
        Applying, // cut short while applying
        Applied,
        Undoing, // cut short while undoing
        Undone,
    };

    struct Contents
    {
        TidyPlan::Kind kind = TidyPlan::CleanUp;
        Trash::Place place = Trash::Place::System;
        QString started; // ISO date and time
        QVector<TidyAction> actions; // `to` as far as known, `reason` of a skip
        QVector<State> states;
        QStringList folders; // folders the apply made, in the order made
        Phase phase = Phase::Applying;
    };

    // data/tidy/ below the application folder.
    static QString folder();
    // A new journal's path: the date and time of now.
    static QString newPath();
    // Journals, newest first.
    static QStringList journals();
    // The newest journal that can be undone (applied, or cut short); empty for none.
    static QString lastUndoable();
    // Journals cut short while applying or undoing.
    static QStringList interrupted();

    // Reads a journal; false when it cannot be read or is not one.
    static bool read(const QString &path, Contents *contents, QString *error = nullptr);

    TidyJournal() = default;
    ~TidyJournal();
    TidyJournal(const TidyJournal &) = delete;
    TidyJournal &operator=(const TidyJournal &) = delete;

    // Writes the plan's actions to a new journal at `path` and syncs it.
    bool create(const QString &path, const TidyPlan &plan, Trash::Place place, QString *error);
    // Opens a journal to go on with it (finish or undo).
    bool append(const QString &path, QString *error);
    QString path() const { return m_file.fileName(); }

    // Lines of moves are handed to the system in batches and reach the disk at
    // least once a second and at every phase's start and end. A line lost to
    // a crash is found again from the files: a file at its new place and not
    // at its old one has moved.
    // `to` where the file went when the plan did not know it (the system's trash).
    bool done(int n, const QString &to = QString());
    bool skipped(int n, const QString &reason);
    bool undone(int n);
    bool folderMade(const QString &folder); // synced
    bool beginUndo(); // synced
    bool end(Phase phase); // synced
    // Hands the batched lines to the system now.
    bool flush();
    QString error() const { return m_error; }

private:
    bool writeLine(const QByteArray &line, bool sync);
    bool sync();

    QFile m_file;
    QByteArray m_batch;
    int m_batchLines = 0;
    QElapsedTimer m_sinceSync;
    QString m_error;
};
