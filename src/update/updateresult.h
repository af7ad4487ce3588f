#pragma once

#include <QCoreApplication>
#include <QString>

// What became of the last install, for the program's next start: either an
// install that was cut off and is finished or undone now (update/journal.txt,
// see installjournal.h), or the outcome the installer script left in
// update/result.txt: "key=value" lines result (installed, failed), step
// (not-ended, journal, backup, replace, restore, not-authorized), file
// (relative to the program folder), version (the one that was being
// installed) and archive (the downloaded archive, kept after a failure).
struct InstallResult
{
    Q_DECLARE_TR_FUNCTIONS(InstallResult)

public:
    enum class Outcome {
        None,
        Installed,
        Failed,
        // An install that was cut off, found by the start:
        Finished, // every file was new; its leftovers were removed
        Completed, // the missing new files were put in place
        RolledBack, // the replaced files were put back
        Unchanged, // cut off before the first file was replaced
        Unrecoverable, // a file could not be put back, or the journal was unreadable
        NeedsRights, // the program folder cannot be written now: left for a start that can
    };
    Outcome outcome = Outcome::None;
    QString step;
    QString file;
    QString version;
    QString archive;
    // The start finished or undid a cut-off install and so changed the file
    // of the running program: it starts again to run the file now in place.
    bool programChanged = false;

    // The words for the user: after a failed install, and after an install
    // that was cut off; empty otherwise.
    [[nodiscard]] QString message() const;
    // Keeps this outcome in the result file for the program started again
    // after `programChanged`; false when it cannot be written.
    bool keepForNextStart() const;
    // The program is not at the version it was being updated to.
    [[nodiscard]] bool failed() const
    {
        return outcome == Outcome::Failed || outcome == Outcome::RolledBack
            || outcome == Outcome::Unchanged || outcome == Outcome::Unrecoverable
            || outcome == Outcome::NeedsRights;
    }
};

// update/result.txt (update\result.txt on Windows).
QString installResultPath();

// The start-up hook, run by the program and by the checker before anything
// else: finishes or undoes an install that was cut off, and logs it. None
// when no install was cut off (or an installer is still at work).
// `runningProgram` is the running executable (its folder is the one a journal
// may name; programChanged tells whether the start replaced it); empty: the
// running executable's folder, and programChanged stays false.
[[nodiscard]] InstallResult RecoverInterruptedInstall(const QString &runningProgram = QString());

// RecoverInterruptedInstall, and when it found nothing, the result file,
// which is removed so that it is reported once. None when there is no file;
// a file that cannot be read as a result is a failure with no step.
[[nodiscard]] InstallResult TakeInstallResult(const QString &runningProgram = QString());
