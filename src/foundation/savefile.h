#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

// The one way every file the program keeps is saved (settings, caches,
// banners, covers): the bytes go to a temporary file beside the target
// ("<name>.XXXXXX"), every step is checked (create, write, sync, close) and
// only a complete file is renamed over the old one. On any failure the old
// file stays as it was and the temporary file is removed.

// Why a save failed.
struct SaveFailure
{
    QString path; // the file that was not saved
    int error = 0; // errno of the step that failed
    QString systemText; // the system's words and the step, for the log

    // A few words in the user's language ("the disk is full").
    QString reason() const;
};

// Saves `data` as `path`. False, with `failure` filled, when the file could not
// be saved; the old file is then unchanged. Any thread.
[[nodiscard]] bool saveFile(const QString &path, const QByteArray &data,
                            SaveFailure *failure = nullptr);

// Flushes and syncs a file written by other means (a download) and closes it;
// false, with `failure` filled, when a step fails.
[[nodiscard]] bool syncAndClose(class QFile &file, SaveFailure *failure = nullptr);

// Renames `from` over `to`, replacing it in one step.
[[nodiscard]] bool replaceFile(const QString &from, const QString &to,
                               SaveFailure *failure = nullptr);

// Removes the temporary files a save left behind when the program was killed
// (or the machine stopped) in its middle: "<name>.XXXXXX" in `folder` for each
// of `names`, and for every "*.png" cover, not written to for `minimumAgeSecs`
// (a save of another running copy is left alone). Returns how many went.
int removeSaveLeftovers(const QString &folder, const QStringList &names,
                        qint64 minimumAgeSecs = 120);

// The same for every folder the program saves into (the data folder, the
// settings and the cache folders, the covers), once at start.
int removeAllSaveLeftovers();

// The failures of saves the user should hear of. The front ends connect to
// it: the window shows a message, the checker prints it and exits non-zero.
class SaveFailures : public QObject
{
    Q_OBJECT
public:
    static SaveFailures *instance();

    // Logs the failure and emits saveFailed on the main thread. Any thread.
    static void report(const SaveFailure &failure);
    // Logs and counts a save that was left out on purpose (the data folder
    // cannot be written), told once with `text`. Any thread.
    static void reportSkipped(const QString &text);

    // Something the user must hear of that is no failure of a save (the
    // settings were restored from their copy): logged, emitted as notice.
    static void tell(const QString &message);

    // How many saves failed or were skipped since the start (or reset()).
    int count() const;
    // Every message emitted so far, for a front end that connects late.
    QStringList told() const;
    void reset();

    // "Could not save %1: %2", in the user's language.
    static QString message(const SaveFailure &failure);
    // What reportSkipped tells when the data folder `folder` cannot be written.
    static QString folderNotWritableMessage(const QString &folder);

Q_SIGNALS:
    // A save failed: `message` says which file and why, in the user's language.
    void saveFailed(const QString &path, const QString &message);
    void notice(const QString &message);

private:
    void deliver(const QString &path, const QString &message);

    mutable QMutex m_mutex;
    QStringList m_told;
    QSet<QPair<QString, int>> m_toldFailures; // (folder, error) told once each
};

namespace SaveFileTesting {
enum class Step { None, Create, Write, Sync, Close, Rename };
// Makes every following save of a file whose name ends in `nameSuffix` fail
// at `step` with `error` (an errno value); Step::None ends it. Tests only.
void failAt(Step step, int error, const QString &nameSuffix = QString());
} // namespace SaveFileTesting
