/*
 * Records and reports what became of an update install across program starts.
 * RecoverInterruptedInstall lets the install journal finish or undo an interrupted install and
 * maps its kind to an InstallResult. keepForNextStart writes a result as key=value lines to a
 * small file. TakeInstallResult returns a recovered journal result if there is one; otherwise it
 * reads and deletes that file, so a written result is reported at most once. message turns the
 * result into the text shown to the user.
 */
#include "update/updateresult.h"

#include "foundation/apppath.h"
#include "foundation/eventlog.h"
#include "update/installjournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Wraps text between the two marks shown; message() applies this to each version and file name it
// inserts.
QString isolated(const QString &text)
{
    return QStringLiteral("\u2066%1\u2069").arg(text);
}

// The result file's words for what a start found.
struct OutcomeWord
{
    InstallResult::Outcome outcome;
    const char *word;
};
// Shared by the writer and the reader, so a written word maps back to the same outcome. Outcomes
// not listed cannot be written, and when the file is read, a missing or unknown word leaves
// Failed.
const OutcomeWord kWords[] = {
    {InstallResult::Outcome::Installed, "installed"},
    {InstallResult::Outcome::Finished, "finished"},
    {InstallResult::Outcome::Completed, "completed"},
    {InstallResult::Outcome::RolledBack, "rolled-back"},
    {InstallResult::Outcome::Unchanged, "unchanged"},
    {InstallResult::Outcome::Unrecoverable, "unrecoverable"},
};

// SHA-256 of the file, computed by installjournal; compared before and after recovery to see
// whether the running program changed.
QByteArray fileHash(const QString &path)
{
    return QByteArray::fromStdString(
        installjournal::sha256File(installjournal::fs::u8path(path.toStdString())));
}

} // namespace

QString installResultPath()
{
    return GetAppPath(QStringLiteral("update")) + QStringLiteral("result.txt");
}

// Returns a result with no outcome when there is no update folder, or when the journal reports
// None or Busy.
InstallResult RecoverInterruptedInstall(const QString &runningProgram)
{
    using Kind = installjournal::Outcome::Kind;
    InstallResult result;
    const QString folder = appFolderPath(QStringLiteral("update"));
    if (!QFileInfo(folder).isDir())
        return result;
    const bool journal = QFileInfo::exists(folder + QLatin1String(installjournal::kJournalName));
    // Hashed only when a journal exists and the program path is known; otherwise the hash is empty
    // and programChanged stays false.
    const QByteArray before
        = journal && !runningProgram.isEmpty() ? fileHash(runningProgram) : QByteArray();
    const QString programFolder
        = runningProgram.isEmpty() ? executableDir() : QFileInfo(runningProgram).absolutePath();
    const installjournal::Outcome found
        = installjournal::recover(installjournal::fs::u8path(folder.toStdString()),
                                  installjournal::fs::u8path(programFolder.toStdString()));
    result.programChanged = !before.isEmpty() && fileHash(runningProgram) != before;
    result.version = QString::fromStdString(found.version);
    result.file = QString::fromStdString(found.file);
    result.step = QString::fromStdString(found.step);
    switch (found.kind) {
    case Kind::None:
    case Kind::Busy:
        return result;
    case Kind::Finished:
        result.outcome = InstallResult::Outcome::Finished;
        break;
    case Kind::Completed:
        result.outcome = InstallResult::Outcome::Completed;
        break;
    case Kind::RolledBack:
        result.outcome = InstallResult::Outcome::RolledBack;
        break;
    case Kind::Unchanged:
        result.outcome = InstallResult::Outcome::Unchanged;
        break;
    case Kind::Failed:
    case Kind::Unreadable:
        result.outcome = InstallResult::Outcome::Unrecoverable;
        break;
    case Kind::NeedsRights:
        result.outcome = InstallResult::Outcome::NeedsRights;
        break;
    }
    // In the order of installjournal::Outcome::Kind.
    static const char *const kinds[]
        = {"none",      "busy",   "finished",     "completed", "rolled-back",
           "unchanged", "failed", "needs-rights", "unreadable"};
    AddLog(
        QStringLiteral("TfmUpdate"), QStringLiteral("InstallJournal"),
        QStringLiteral("%1 version=%2 step=%3 file=%4")
            .arg(QLatin1String(kinds[int(found.kind)]), result.version, result.step, result.file),
        true);
    return result;
}

// Writes lines such as "result=rolled-back", "step=replace", "file=...", "version=..." and
// "archive=...", replacing any earlier file. Returns false for an outcome without a word, and true
// only when every byte was written.
bool InstallResult::keepForNextStart() const
{
    QByteArray text;
    for (const OutcomeWord &w : kWords) {
        if (w.outcome == outcome)
            text = QByteArrayLiteral("result=") + w.word + '\n';
    }
    if (text.isEmpty())
        return false;
    text += "step=" + step.toUtf8() + "\nfile=" + file.toUtf8() + "\nversion=" + version.toUtf8()
        + "\narchive=" + archive.toUtf8() + '\n';
    QFile out(installResultPath());
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(text) == text.size();
}

// A journal recovery takes precedence over the file. The file is removed even when it cannot be
// read.
InstallResult TakeInstallResult(const QString &runningProgram)
{
    InstallResult result = RecoverInterruptedInstall(runningProgram);
    if (result.outcome != InstallResult::Outcome::None)
        return result;
    QFile file(installResultPath());
    if (!file.exists())
        return result;
    // A result is a few short lines; anything longer is not one.
    const QByteArray text
        = file.open(QIODevice::ReadOnly) ? file.read(qint64(64) * 1024) : QByteArray();
    file.close();
    file.remove();
    // Preset, so a file without a known result word yields Failed.
    result.outcome = InstallResult::Outcome::Failed;
    for (const QByteArray &raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // The key is the text before the first '=' and is not trimmed, so "version =2" matches no
        // key. A later line with the same key overrides an earlier one.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("result")) {
            for (const OutcomeWord &w : kWords) {
                if (value == QLatin1String(w.word))
                    result.outcome = w.outcome;
            }
        } else if (key == QLatin1String("step"))
            result.step = value;
        else if (key == QLatin1String("file"))
            result.file = value;
        else if (key == QLatin1String("version"))
            result.version = value;
        else if (key == QLatin1String("archive"))
            result.archive = value;
    }
    AddLog(QStringLiteral("TfmUpdate"), QStringLiteral("InstallResult"),
           QString::fromUtf8(text.simplified()), true);
    return result;
}

// None and Installed give no text. Failed builds a heading, a reason chosen by step, a note that
// the previous version was kept (left out for "restore"), and a note about the downloaded archive
// while that file still exists.
QString InstallResult::message() const
{
    const QString shownVersion = isolated(version);
    switch (outcome) {
    case Outcome::None:
    case Outcome::Installed:
        return QString();
    case Outcome::Finished:
        return tr("The update to version %1 was interrupted after its last file was in place. "
                  "Version %1 is installed; the files the update left behind were removed.")
            .arg(shownVersion);
    case Outcome::Completed:
        return tr("The update to version %1 was interrupted. Its remaining files were put in "
                  "place now, so version %1 is installed whole.")
            .arg(shownVersion);
    case Outcome::RolledBack:
        return tr("The update to version %1 was interrupted and could not be finished. The files "
                  "it had replaced were put back, so the previous version is whole again; you "
                  "can try the update again.")
            .arg(shownVersion);
    case Outcome::Unchanged:
        return tr("The update to version %1 was interrupted before it replaced any file. The "
                  "previous version is unchanged; you can try the update again.")
            .arg(shownVersion);
    case Outcome::NeedsRights:
#ifdef Q_OS_WIN
        return tr("The update to version %1 was interrupted, and the program's folder can only be "
                  "repaired with an administrator's rights. Start the program once with \"Run as "
                  "administrator\" so that it can finish or undo the update.")
            .arg(shownVersion);
#else
        return tr("The update to version %1 was interrupted, and the program cannot write its "
                  "folder now to finish or undo it. Make the folder writable (or start the "
                  "program as its owner) and start it again.")
            .arg(shownVersion);
#endif
    case Outcome::Unrecoverable:
        // An empty file name means the journal could not be read.
        if (file.isEmpty())
            return tr("An update was interrupted and its record could not be read, so it could "
                      "not be checked. If the program misbehaves, please install it again.");
        return tr("The update to version %1 was interrupted and the file %2 could not be put "
                  "back. Please install the program again.")
            .arg(shownVersion, isolated(file));
    case Outcome::Failed:
        break;
    }
    // Empty when there is no file name, so the reasons that insert a name show nothing in its
    // place.
    const QString name = file.isEmpty() ? QString() : isolated(file);
    QString why;
    // Cleared only for a failed restore, when the previous version may not be intact.
    bool kept = true;
    if (step == QLatin1String("not-ended")) {
        why = tr("برنامه در حال اجرا بسته نشد، پس هیچ فایلی تغییر نکرد.");
    } else if (step == QLatin1String("backup")) {
        why = name.isEmpty() ? tr("پوشه پشتیبان ساخته نشد.")
                             : tr("از فایل %1 نسخه پشتیبان گرفته نشد.").arg(name);
    } else if (step == QLatin1String("replace")) {
        why = tr("فایل %1 جایگزین نشد؛ شاید فقط خواندنی باشد یا برنامه دیگری از آن استفاده کند.")
                  .arg(name);
    } else if (step == QLatin1String("not-authorized")) {
        why = tr("اجازه نوشتن در پوشه برنامه داده نشد.");
    } else if (step == QLatin1String("restore")) {
        kept = false;
        why = tr("فایل %1 به حالت قبل برنگشت؛ لطفا برنامه را دوباره نصب کنید.").arg(name);
    } else {
        why = tr("نصب کننده کار خود را کامل نکرد.");
    }
    const QString head = version.isEmpty() ? tr("بروزرسانی نصب نشد.")
                                           : tr("بروزرسانی به نسخه %1 نصب نشد.").arg(shownVersion);
    QString text = head + QLatin1Char('\n') + why;
    if (kept)
        text += QLatin1Char('\n') + tr("نسخه قبلی بدون تغییر باقی ماند.");
    // Kept only while it is the newest version's: a retry installs it at once.
    if (!archive.isEmpty() && QFileInfo::exists(archive))
        text += QLatin1Char('\n')
            + tr("The downloaded file %1 is kept, so the next try installs it without "
                 "downloading it again.")
                  .arg(isolated(QFileInfo(archive).fileName()));
    return text;
}
