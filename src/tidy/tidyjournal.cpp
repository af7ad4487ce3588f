/*
 * Keeps an append-only record of a tidy run, one JSON object per line, built to survive a crash.
 * create writes a header and every planned action, grouped under folder lines, and syncs both the
 * file and its folder before anything moves. done, skipped, undone, folderMade, beginUndo and end
 * then append one line each through a batch in writeLine. read replays the lines in order, with
 * later state lines overriding earlier ones, and the listing helpers use it to find the newest
 * undoable journal and the interrupted ones.
 */
#include "tidy/tidyjournal.h"

#include "foundation/apppath.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr int kJournalVersion = 1;
// A line with no sync of its own is synced at the first write after this long since the last sync;
// up to kBatchLines lines may wait in memory before they are written out unsynced.
constexpr qint64 kSyncEveryMs = 1000;
constexpr int kBatchLines = 256;

QByteArray lineOf(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// A JSON string, written by hand: an apply writes a line per file.
void appendJsonString(QByteArray &out, QStringView text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    // Most names have no quote, backslash or control byte and are copied in one go.
    const bool plain = std::none_of(utf8.cbegin(), utf8.cend(), [](char c) {
        return c == '"' || c == '\\' || uchar(c) < 0x20;
    });
    if (plain) {
        out += utf8; // names as they mostly are: nothing to escape
        out += '"';
        return;
    }
    // Works on UTF-8 bytes: bytes of 0x80 and above pass through unchanged, so non-ASCII names
    // stay valid UTF-8.
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (uchar(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(uchar(c)));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// Starts with a comma, so it may only follow a member already written, as in the action and done
// lines.
void appendMember(QByteArray &out, const char *key, QStringView value)
{
    out += ",\"";
    out += key;
    out += "\":";
    appendJsonString(out, value);
}

void appendMember(QByteArray &out, const char *key, qint64 value)
{
    out += ",\"";
    out += key;
    out += "\":";
    out += QByteArray::number(value);
}

QString kindWord(TidyPlan::Kind kind)
{
    // Every kind other than Rename is written as clean-up, which read maps back to CleanUp.
    return kind == TidyPlan::Rename ? QStringLiteral("rename") : QStringLiteral("clean-up");
}

QString phaseWord(TidyJournal::Phase phase)
{
    return phase == TidyJournal::Phase::Undone ? QStringLiteral("undone")
                                               : QStringLiteral("applied");
}

TidyAction::Kind actionKind(const QString &word)
{
    if (word == QLatin1String("rename"))
        return TidyAction::Rename;
    if (word == QLatin1String("move"))
        return TidyAction::Move;
    return TidyAction::Trash;
}

// Syncs the folder so a newly created journal's entry in it survives a crash; on Windows nothing
// is done and success is reported.
bool syncFolder(const QString &folder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder)
    return true;
#else
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#endif
}

} // namespace

QString TidyJournal::folder()
{
    return GetAppPath(QStringLiteral("data/tidy"));
}

QString TidyJournal::newPath()
{
    // Named by UTC time to the millisecond, so names sort in time order; a clash gets -1, -2 and
    // so on.
    const QString base = folder()
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString path = base + QStringLiteral(".journal");
    for (int n = 1; QFile::exists(path); ++n)
        path = base + QStringLiteral("-%1.journal").arg(n);
    return path;
}

QStringList TidyJournal::journals()
{
    QDir dir(folder());
    QStringList paths;
    // Reversed name order puts the newest timestamp first.
    const QStringList names
        = dir.entryList({QStringLiteral("*.journal")}, QDir::Files, QDir::Name | QDir::Reversed);
    for (const QString &name : names)
        paths << dir.filePath(name);
    return paths;
}

QString TidyJournal::lastUndoable()
{
    // The newest readable journal that is not fully undone, cut ones included; unreadable files
    // are passed over.
    for (const QString &path : journals()) {
        Contents c;
        if (!read(path, &c))
            continue;
        if (c.phase == Phase::Undone)
            continue;
        return path;
    }
    return QString();
}

QStringList TidyJournal::interrupted()
{
    QStringList paths;
    for (const QString &path : journals()) {
        Contents c;
        if (read(path, &c) && (c.phase == Phase::Applying || c.phase == Phase::Undoing))
            paths << path;
    }
    return paths;
}

// Rebuilds the actions and states by replaying every line in order, so the last line about an
// action decides its state. Fails when the file cannot be opened or when the first readable line
// is not a header of this version.
bool TidyJournal::read(const QString &path, Contents *c, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    *c = Contents();
    bool headerSeen = false;
    QDir folder; // of the actions that follow
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // An unreadable line is skipped wherever it is; append ends a cut line with a newline so
        // that the next line still parses.
        if (o.isEmpty())
            continue; // cut short by a crash
        if (!headerSeen) {
            if (o.value(QLatin1String("journal")).toInt() != kJournalVersion) {
                if (error)
                    *error = QStringLiteral("not a journal of this version");
                return false;
            }
            headerSeen = true;
            c->kind = o.value(QLatin1String("kind")).toString() == QLatin1String("rename")
                ? TidyPlan::Rename
                : TidyPlan::CleanUp;
            c->place = o.value(QLatin1String("trash")).toString() == QLatin1String("set-aside")
                ? Trash::Place::SetAside
                : Trash::Place::System;
            c->started = o.value(QLatin1String("started")).toString();
            continue;
        }
        // An index outside the actions read so far gives -1, so a state line naming an unknown
        // action is ignored.
        const auto at = [&](const char *key) -> int {
            const int n = o.value(QLatin1String(key)).toInt(-1);
            return n >= 0 && n < c->actions.size() ? n : -1;
        };
        // A folder line sets the folder for every action after it, until the next folder line.
        if (o.contains(QLatin1String("in"))) {
            folder = QDir(QDir::fromNativeSeparators(o.value(QLatin1String("in")).toString()));
        } else if (o.contains(QLatin1String("action"))) {
            TidyAction a;
            a.kind = actionKind(o.value(QLatin1String("action")).toString());
            // The source is stored relative to the last folder line and rebuilt here in native
            // form; a rename's target is rebuilt the same way, while other targets are stored
            // whole.
            a.from = QDir::toNativeSeparators(
                folder.filePath(o.value(QLatin1String("from")).toString()));
            a.to = o.value(QLatin1String("to")).toString();
            if (a.kind == TidyAction::Rename)
                a.to = QDir::toNativeSeparators(folder.filePath(a.to));
            a.bytes = o.value(QLatin1String("bytes")).toInteger();
            a.modifiedNs = o.value(QLatin1String("mtime")).toInteger();
            a.item = o.value(QLatin1String("item")).toInt();
            c->actions.append(a);
            c->states.append(State::Pending);
        } else if (int n = at("done"); n >= 0) {
            c->states[n] = State::Done;
            if (o.contains(QLatin1String("to")))
                c->actions[n].to = o.value(QLatin1String("to")).toString();
        } else if (int n = at("skipped"); n >= 0) {
            c->states[n] = State::Skipped;
            c->actions[n].reason = o.value(QLatin1String("reason")).toString();
        } else if (int n = at("undone"); n >= 0) {
            c->states[n] = State::Undone;
        } else if (o.contains(QLatin1String("folder"))) {
            c->folders << o.value(QLatin1String("folder")).toString();
        } else if (o.contains(QLatin1String("undo"))) {
            c->phase = Phase::Undoing;
        } else if (o.contains(QLatin1String("end"))) {
            c->phase = o.value(QLatin1String("end")).toString() == QLatin1String("undone")
                ? Phase::Undone
                : Phase::Applied;
        }
    }
    // Only a file with no readable line at all gets here without a header.
    if (!headerSeen && error)
        *error = QStringLiteral("empty journal");
    return headerSeen;
}

TidyJournal::~TidyJournal()
{
    // Waiting lines are written and synced when the object goes, so a journal left without an end
    // line still holds every line handed to it.
    if (m_file.isOpen() && flush())
        sync();
}

bool TidyJournal::create(const QString &path, const TidyPlan &plan, Trash::Place place,
                         QString *error)
{
    m_file.setFileName(path);
    // NewOnly never overwrites an existing journal; Unbuffered hands each write straight to the
    // system, so a sync covers everything written.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        m_error = m_file.errorString();
        if (error)
            *error = m_error;
        return false;
    }
    QByteArray text = lineOf(
        {{QStringLiteral("journal"), kJournalVersion},
         {QStringLiteral("kind"), kindWord(plan.kind)},
         {QStringLiteral("trash"),
          place == Trash::Place::SetAside ? QStringLiteral("set-aside") : QStringLiteral("system")},
         {QStringLiteral("started"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
    // Paths are written by folder: a line names the folder, the actions after
    // it name their files in it. A plan of thousands stays small to sync.
    // The paths are the plan's own (native separators, no "." or ".."): the
    // folder is what comes before the last separator.
    const auto cut = [](const QString &path) {
        // The index of the last separator, either / or the native one, or -1 when there is none.
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        return QDir::separator() == QLatin1Char('/')
            ? slash
            : std::max(slash, path.lastIndexOf(QDir::separator()));
    };
    QStringView folder;
    text.reserve(text.size() + plan.actions.size() * 160);
    for (const TidyAction &a : plan.actions) {
        const qsizetype fromCut = cut(a.from);
        const QStringView fromFolder = QStringView(a.from).left(std::max<qsizetype>(fromCut, 0));
        // folder starts null, so the first action always gets a folder line, even when its path
        // has no folder part.
        if (fromFolder != folder || folder.isNull()) {
            folder = fromFolder;
            text += "{\"in\":";
            // A file at the top of a drive or of / keeps its separator.
            appendJsonString(text,
                             fromCut == 0 || (fromCut > 0 && a.from.at(fromCut - 1) == u':')
                                 ? QStringView(a.from).left(fromCut + 1)
                                 : folder);
            text += "}\n";
        }
        text += "{\"action\":";
        appendJsonString(text, a.kindName());
        // With no separator, fromCut is -1 and mid(0) keeps the whole path.
        appendMember(text, "from", QStringView(a.from).mid(fromCut + 1));
        // A rename's new path is its new name in the same folder.
        appendMember(text, "to",
                     a.kind == TidyAction::Rename ? QStringView(a.to).mid(cut(a.to) + 1)
                                                  : QStringView(a.to));
        appendMember(text, "bytes", a.bytes);
        appendMember(text, "mtime", a.modifiedNs);
        appendMember(text, "item", a.item);
        text += "}\n";
    }
    // The header and the plan are synced together with the folder entry before create succeeds;
    // only then may an apply move a file.
    if (!writeLine(text, true) || !syncFolder(QFileInfo(path).path())) {
        if (error)
            *error = m_error;
        return false;
    }
    return true;
}

bool TidyJournal::append(const QString &path, QString *error)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        m_error = m_file.errorString();
        if (error)
            *error = m_error;
        return false;
    }
    // A line cut short by a crash ends here, so the next one starts clean.
    return writeLine("\n", false);
}

bool TidyJournal::done(int n, const QString &to)
{
    // Written by hand, as an apply writes one of these per file; the target is added only when one
    // is given.
    QByteArray line = "{\"done\":" + QByteArray::number(n);
    if (!to.isEmpty())
        appendMember(line, "to", to);
    return writeLine(line + "}\n", false);
}

bool TidyJournal::skipped(int n, const QString &reason)
{
    return writeLine(lineOf({{QStringLiteral("skipped"), n}, {QStringLiteral("reason"), reason}}),
                     false);
}

bool TidyJournal::undone(int n)
{
    return writeLine(lineOf({{QStringLiteral("undone"), n}}), false);
}

bool TidyJournal::folderMade(const QString &folder)
{
    // Synced at once, so an undo knows every folder the apply made, even after a crash.
    return writeLine(lineOf({{QStringLiteral("folder"), folder}}), true);
}

bool TidyJournal::beginUndo()
{
    // Synced at once, as this phase decides what undo and finish do next.
    return writeLine(lineOf({{QStringLiteral("undo"), true}}), true);
}

bool TidyJournal::end(Phase phase)
{
    return writeLine(lineOf({{QStringLiteral("end"), phaseWord(phase)}}), true);
}

bool TidyJournal::writeLine(const QByteArray &line, bool syncNow)
{
    // Each line joins the batch first. The batch is written out when a sync is asked for, when a
    // second has passed since the last sync (or none has happened yet), or when 256 lines wait.
    // For example, 300 done lines within one second are written out unsynced at the 256th, and the
    // other 44 wait.
    m_batch += line;
    ++m_batchLines;
    const bool due = !m_sinceSync.isValid() || m_sinceSync.elapsed() >= kSyncEveryMs;
    if (!syncNow && !due && m_batchLines < kBatchLines)
        return true;
    if (!flush())
        return false;
    // A write caused only by the 256-line limit is not synced.
    return syncNow || due ? sync() : true;
}

bool TidyJournal::flush()
{
    if (m_batch.isEmpty())
        return true;
    // The batch is cleared whether or not the write succeeded; a failure is kept in m_error.
    const bool ok = m_file.write(m_batch) == m_batch.size();
    m_batch.clear();
    m_batchLines = 0;
    if (!ok)
        m_error = m_file.errorString();
    return ok;
}

bool TidyJournal::sync()
{
    // The timer restarts even if the sync fails, so the next due sync comes a second later.
    m_sinceSync.start();
#ifdef Q_OS_WIN
    const bool ok = FlushFileBuffers(HANDLE(_get_osfhandle(m_file.handle()))) != 0;
#else
#ifdef Q_OS_LINUX
    // The lines and the file's size; times the journal does not need.
    const bool ok = ::fdatasync(m_file.handle()) == 0;
#else
    const bool ok = ::fsync(m_file.handle()) == 0;
#endif
#endif
    if (!ok)
        m_error = QStringLiteral("cannot sync %1").arg(m_file.fileName());
    return ok;
}
