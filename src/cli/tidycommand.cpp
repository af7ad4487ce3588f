/*
 * Implements the "tidy" subcommand. parse checks the options and makes folder and --keep paths
 * absolute, clean and native. run then either undoes a journal, or reads the folders' package
 * files and plans with TidyPlanner. It plans a clean-up of older copies first, then a rename or
 * organise pass on the files the clean-up leaves. Without --apply the plans are only listed; with
 * it TidyRunner carries them out, and an error stops the rename pass. Output is text lines or one
 * JSON array, and the exit status is 1 when anything was skipped or left out.
 */
#include "cli/tidycommand.h"

#include "foundation/filesize.h"
#include "tidy/libraryfiles.h"
#include "tidy/namepattern.h"
#include "tidy/tidyjournal.h"

#include <QDir>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
// Maps the POSIX names to the Windows runtime's, so isatty(fileno(stderr)) compiles on both
// platforms.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace TidyCommand {

namespace {

enum ExitCode { Ok = 0, Skipped = 1, Usage = 2 };

void print(std::FILE *stream, const QString &text)
{
    // Writes the UTF-8 bytes with their explicit length and flushes, so progress and results
    // interleave in the order they were produced.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

int usageError(const QString &text)
{
    print(stderr,
          QStringLiteral("varnock-check tidy: %1\n"
                         "Try 'varnock-check tidy --help' for more information.\n")
              .arg(text));
    return Usage;
}

// journal is set only in --undo mode, from the first positional argument; in every other mode
// positionals are folders.
struct Options
{
    QStringList folders;
    bool trashOlder = false;
    QString rename, organise;
    QStringList keep; // copies to keep instead of the first folder's
    bool apply = false;
    bool json = false;
    bool setAside = false;
    bool undo = false;
    QString journal;
};

// "--rename PATTERN" or "--rename=PATTERN".
bool takeValue(const QStringList &arguments, int *i, const QString &option, QString *value)
{
    // Handles both "--opt=value" and "--opt value", advancing *i past a separate value. It returns
    // false only when a separate value is missing; "--rename=" returns true with an empty value,
    // which later counts as not given.
    const QString &arg = arguments.at(*i);
    if (arg.startsWith(option + QLatin1Char('='))) {
        *value = arg.mid(option.size() + 1);
        return true;
    }
    if (*i + 1 >= arguments.size())
        return false;
    *value = arguments.at(++*i);
    return true;
}

// After an apply each line starts with a done or skipped word padded to 8 columns. A Trash action
// shows its size instead of a target. The reason is shown unless the action was applied and done.
QString actionLine(const TidyAction &a, bool applied)
{
    QString state;
    if (applied)
        state = a.done ? QStringLiteral("done    ") : QStringLiteral("skipped ");
    QString line = state + a.kindName().leftJustified(7) + QLatin1Char(' ') + a.from;
    if (!a.to.isEmpty() && a.kind != TidyAction::Trash)
        line += QStringLiteral("\n        -> ") + a.to;
    if (a.kind == TidyAction::Trash)
        line += QStringLiteral("  (%1)").arg(FormatFileSize(double(a.bytes)));
    if (!a.reason.isEmpty() && !(applied && a.done))
        line += QStringLiteral("\n        ") + a.reason;
    return line + QLatin1Char('\n');
}

QString leftOutLine(const TidyAction &a)
{
    return QStringLiteral("left out %1\n        %2\n").arg(a.from, a.reason);
}

// Draws "finished/total" on stderr, overwriting itself with a carriage return. The destructor
// erases the line only if something was drawn, so results on stdout start on a clean line.
class Progress
{
public:
    explicit Progress(bool shown)
        : m_shown(shown)
    {
    }
    ~Progress()
    {
        if (m_shown && m_drawn)
            print(stderr, QStringLiteral("\r\033[K"));
    }
    void show(int finished, int total)
    {
        if (!m_shown)
            return;
        m_drawn = true;
        print(stderr, QStringLiteral("\r%1/%2").arg(finished).arg(total));
    }

private:
    bool m_shown;
    bool m_drawn = false;
};

// Returns -1 to go on, 0 after printing help, or 2 after a usage error, checking only after every
// argument has been read.
int parse(const QStringList &arguments, Options *o)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            print(stdout, usageText());
            return Ok;
        } else if (arg == QLatin1String("--trash-older")) {
            o->trashOlder = true;
        } else if (arg == QLatin1String("--apply")) {
            o->apply = true;
        } else if (arg == QLatin1String("--json")) {
            o->json = true;
        } else if (arg == QLatin1String("--set-aside")) {
            o->setAside = true;
        } else if (arg == QLatin1String("--undo")) {
            o->undo = true;
        } else if (arg == QLatin1String("--rename") || arg.startsWith(QLatin1String("--rename="))) {
            if (!takeValue(arguments, &i, QStringLiteral("--rename"), &o->rename))
                return usageError(QStringLiteral("--rename needs a pattern, such as '%1'")
                                      .arg(NamePattern::defaultPattern()));
        } else if (arg == QLatin1String("--organise")
                   || arg.startsWith(QLatin1String("--organise="))) {
            if (!takeValue(arguments, &i, QStringLiteral("--organise"), &o->organise))
                return usageError(QStringLiteral("--organise needs a pattern, such as '%1'")
                                      .arg(NamePattern::defaultFolderPattern()));
        } else if (arg == QLatin1String("--keep") || arg.startsWith(QLatin1String("--keep="))) {
            QString path;
            if (!takeValue(arguments, &i, QStringLiteral("--keep"), &path) || path.isEmpty())
                return usageError(QStringLiteral("--keep needs the path of a package file"));
            o->keep << path;
        } else if (arg.startsWith(QLatin1String("--"))) {
            return usageError(QStringLiteral("unknown option '%1'").arg(arg));
        } else {
            o->folders << arg;
        }
    }
    // Undo mode tolerates only --json and one optional journal path; an empty journal is passed on
    // as it is to runUndo.
    if (o->undo) {
        if (o->trashOlder || !o->rename.isEmpty() || !o->organise.isEmpty() || o->apply
            || o->setAside || !o->keep.isEmpty() || o->folders.size() > 1)
            return usageError(QStringLiteral("--undo takes at most a journal and --json"));
        o->journal = o->folders.value(0);
        o->folders.clear();
        return -1;
    }
    if (o->folders.isEmpty())
        return usageError(QStringLiteral("at least one FOLDER is needed"));
    // At least one of the three actions must be asked for, otherwise there is nothing to plan.
    if (!o->trashOlder && o->rename.isEmpty() && o->organise.isEmpty())
        return usageError(QStringLiteral("nothing to do: give --trash-older, --rename or "
                                         "--organise"));
    if (!o->keep.isEmpty() && !o->trashOlder)
        return usageError(QStringLiteral("--keep goes with --trash-older"));
    for (QString &path : o->keep) {
        const QFileInfo info(path);
        // Each kept path must name an existing file; it is normalised the same way as the folders
        // below.
        if (!info.isFile())
            return usageError(QStringLiteral("no such file: '%1'").arg(path));
        path = QDir::toNativeSeparators(QDir::cleanPath(info.absoluteFilePath()));
    }
    // Both patterns are validated before any folder is read, so a bad pattern costs no scan.
    for (const QString *pattern : {&o->rename, &o->organise}) {
        if (pattern->isEmpty())
            continue;
        const QString problem = NamePattern::check(*pattern);
        if (!problem.isEmpty())
            return usageError(
                QStringLiteral("the pattern '%1' cannot be used: %2").arg(*pattern, problem));
    }
    for (QString &folder : o->folders) {
        const QFileInfo info(folder);
        if (!info.isDir())
            return usageError(QStringLiteral("no such folder: '%1'").arg(folder));
        folder = QDir::toNativeSeparators(QDir::cleanPath(info.absoluteFilePath()));
    }
    return -1;
}

int runUndo(const Options &o)
{
    // Progress is drawn only when stderr is a terminal and the output is not JSON, so piped or
    // scripted runs get no control characters.
    const bool terminal = isatty(fileno(stderr)) != 0;
    Progress progress(terminal && !o.json);
    TidyRunner runner(nullptr, [&](int finished, int total, const TidyAction &) {
        progress.show(finished, total);
    });
    const TidyOutcome out = runner.undo(o.journal);
    // With nothing done, exit 1 when no journal was named or the named one exists, and 2 when the
    // named journal does not exist.
    if (!out.error.isEmpty() && out.actions.isEmpty()) {
        print(stderr, QStringLiteral("varnock-check tidy: %1\n").arg(out.error));
        return o.journal.isEmpty() || QFileInfo::exists(o.journal) ? Skipped : Usage;
    }
    (void)followMoves(out.moves);
    if (o.json) {
        print(stdout, QString::fromUtf8(actionsAsJson(out.actions)));
    } else {
        for (const TidyAction &a : out.actions) {
            print(stdout,
                  QStringLiteral("%1 %2\n").arg(
                      a.done ? QStringLiteral("back   ") : QStringLiteral("left   "), a.from));
            if (!a.done)
                print(stdout, QStringLiteral("        %1\n").arg(a.reason));
        }
        print(stdout,
              QStringLiteral("%1 files put back from %2\n")
                  .arg(out.doneCount())
                  .arg(QDir::toNativeSeparators(out.journal)));
    }
    if (!out.error.isEmpty())
        print(stderr, QStringLiteral("varnock-check tidy: %1\n").arg(out.error));
    // Exit 0 only when the outcome reports every file put back.
    return out.allDone() ? Ok : Skipped;
}

} // namespace

QString usageText()
{
    return QStringLiteral(
        "Usage: varnock-check tidy FOLDER... [--trash-older] [--rename PATTERN]\n"
        "                         [--organise PATTERN] [--keep PATH]... [--set-aside]\n"
        "                         [--apply] [--json]\n"
        "       varnock-check tidy --undo [JOURNAL] [--json]\n"
        "\n"
        "Frees the space older copies take and names package files from their\n"
        "headers. Without --apply it only prints what it would do.\n"
        "\n"
        "Options:\n"
        "  --trash-older        move duplicate and superseded games and patches to the\n"
        "                       trash (never the newest copy, an add-on, an incomplete\n"
        "                       or unreadable file)\n"
        "  --rename PATTERN     name each package from PATTERN, for example\n"
        "                       '{title} [{titleId}] [{kind} {version}]'\n"
        "  --organise PATTERN   move each title's files into a folder named from\n"
        "                       PATTERN below their library folder, for example\n"
        "                       '{title} [{titleId}]'\n"
        "  --keep PATH          with --trash-older: of the copies of one package keep\n"
        "                       the one with the file PATH, not the first FOLDER's;\n"
        "                       may be given more than once\n"
        "  --set-aside          put older copies into .varnock-trash in the library\n"
        "                       folder instead of the system's trash (for volumes\n"
        "                       without one)\n"
        "  --apply              do it, with a journal in the data folder\n"
        "  --undo [JOURNAL]     put every file of the last (or the named) journal back\n"
        "  --json               print one JSON array of objects (action, from, to,\n"
        "                       bytes, reason, done)\n"
        "  -h, --help           show this text\n"
        "\n"
        "Fields: {title} {titleId} {contentId} {kind} {version} {region} {sysver}\n"
        "{category}. Names are made valid on exFAT, NTFS and Linux file systems.\n"
        "Two files to one name, or a name that is taken, are left out. Nothing is\n"
        "ever overwritten or deleted.\n"
        "\n"
        "Exit status 0 when everything was (or would be) done, 1 when something was\n"
        "skipped or left out, 2 for a usage error or a folder that does not exist.\n");
}

// One object per action, with keys in a fixed order and a trailing newline after the array.
QByteArray actionsAsJson(const QVector<TidyAction> &actions)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const TidyAction &a : actions) {
        nlohmann::ordered_json o;
        o["action"] = a.kindName().toStdString();
        o["from"] = a.from.toStdString();
        o["to"] = a.to.toStdString();
        o["bytes"] = a.bytes;
        o["reason"] = a.reason.toStdString();
        o["done"] = a.done;
        list.push_back(std::move(o));
    }
    return QByteArray::fromStdString(list.dump(2)) + '\n';
}

int run(const QStringList &arguments)
{
    Options o;
    // A non-negative status means help or a usage error has already been printed.
    const int status = parse(arguments, &o);
    if (status >= 0)
        return status;
    if (o.undo)
        return runUndo(o);

    // Each cut-short journal is reported on stderr, but the new run still goes ahead.
    for (const QString &journal : TidyJournal::interrupted())
        print(stderr,
              QStringLiteral("varnock-check tidy: a tidy-up was cut short; "
                             "'varnock-check tidy --undo %1' puts its files back\n")
                  .arg(QDir::toNativeSeparators(journal)));

    QVector<PackageFile> files;
    QString error;
    // Unreadable folders end the run with exit status 2 before any plan is made.
    if (!readLibraryFiles(o.folders, &files, &error)) {
        print(stderr, QStringLiteral("varnock-check tidy: %1\n").arg(error));
        return Usage;
    }

    const bool terminal = isatty(fileno(stderr)) != 0;
    QVector<TidyAction> shown; // planned or applied, then left out
    QVector<TidyAction> leftOut;
    bool stopped = false;
    qint64 freed = 0;
    int moved = 0;
    // A dry run only collects the plan's actions, adding bytes for clean-up plans alone. An apply
    // runs the plan, sets stopped on error and feeds the moves back into files before anything
    // else reads them. Left-out actions are collected in both modes.
    const auto run = [&](const TidyPlan &plan) {
        leftOut += plan.leftOut;
        if (!o.apply) {
            shown += plan.actions;
            freed += plan.kind == TidyPlan::CleanUp ? plan.bytes() : 0;
            return;
        }
        Progress progress(terminal && !o.json);
        TidyRunner runner(nullptr, [&](int finished, int total, const TidyAction &) {
            progress.show(finished, total);
        });
        const TidyOutcome out
            = runner.apply(plan, o.setAside ? Trash::Place::SetAside : Trash::Place::System);
        if (!out.error.isEmpty()) {
            print(stderr, QStringLiteral("varnock-check tidy: %1\n").arg(out.error));
            stopped = true;
        }
        (void)followMoves(out.moves);
        movePackageFiles(files, out.moves);
        shown += out.actions;
        freed += plan.kind == TidyPlan::CleanUp ? out.doneBytes() : 0;
        moved += out.doneCount();
    };

    if (o.trashOlder) {
        const TidyPlan plan = TidyPlanner::cleanUp(files, o.folders, o.keep);
        run(plan);
        if (!o.apply) {
            // The names are planned for what the clean-up would leave.
            QVector<QPair<QString, QString>> gone;
            for (const TidyAction &a : plan.actions)
                gone.append({a.from, QString()});
            QVector<PackageFile> left = files;
            movePackageFiles(left, gone);
            files = left;
        }
    }
    // After a failed apply the rename is not planned, so no files are moved on top of an
    // interrupted clean-up.
    if (!stopped && (!o.rename.isEmpty() || !o.organise.isEmpty())) {
        TidyPlanner::RenameOptions options;
        options.pattern = o.rename;
        options.folderPattern = o.organise;
        options.roots = o.folders;
        run(TidyPlanner::rename(files, options));
    }

    // The JSON lists the shown actions first, then the left-out ones, in the order they were
    // planned.
    const QVector<TidyAction> all = shown + leftOut;
    if (o.json) {
        print(stdout, QString::fromUtf8(actionsAsJson(all)));
    } else {
        for (const TidyAction &a : std::as_const(shown))
            print(stdout, actionLine(a, o.apply));
        for (const TidyAction &a : std::as_const(leftOut))
            print(stdout, leftOutLine(a));
        QString summary;
        if (o.apply)
            summary = QStringLiteral("%1 of %2 files moved").arg(moved).arg(shown.size());
        else
            summary = QStringLiteral("%1 files would move").arg(shown.size());
        if (o.trashOlder)
            summary += QStringLiteral(", %1 %2").arg(FormatFileSize(double(freed)),
                                                     o.apply ? QStringLiteral("freed")
                                                             : QStringLiteral("to free"));
        if (!leftOut.isEmpty())
            summary += QStringLiteral(", %1 left out").arg(leftOut.size());
        // The hint is given only in a dry run that had something to move.
        if (!o.apply && !shown.isEmpty())
            summary += QStringLiteral("; nothing moved (give --apply to do it)");
        print(stdout, summary + QLatin1Char('\n'));
    }
    // Skipped when a plan stopped, anything was left out, or an applied action was not done; for
    // example, 4 of 5 actions done gives exit 1.
    bool skipped = stopped || !leftOut.isEmpty();
    for (const TidyAction &a : std::as_const(shown))
        skipped = skipped || (o.apply && !a.done);
    return skipped ? Skipped : Ok;
}

} // namespace TidyCommand
