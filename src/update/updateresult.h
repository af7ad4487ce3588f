#pragma once

#include <QCoreApplication>
#include <QString>

// The outcome the installer script leaves in update/result.txt for the
// program's next start: "key=value" lines result (installed, failed), step
// (not-ended, backup, replace, restore, not-authorized), file (relative to the
// program folder) and version (the one that was being installed).
struct InstallResult
{
    Q_DECLARE_TR_FUNCTIONS(InstallResult)

public:
    enum class Outcome { None, Installed, Failed };
    Outcome outcome = Outcome::None;
    QString step;
    QString file;
    QString version;

    // The words for the user after a failed install; empty otherwise.
    [[nodiscard]] QString message() const;
};

// update/result.txt (update\result.txt on Windows).
QString installResultPath();

// Reads the result file and removes it, so that it is reported once. None when
// there is no file; a file that cannot be read as a result is a failure with
// no step.
[[nodiscard]] InstallResult TakeInstallResult();
