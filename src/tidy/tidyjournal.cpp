#include "tidy/tidyjournal.h"

#include "foundation/apppath.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr int kJournalVersion = 1;
constexpr qint64 kSyncEveryMs = 1000;

QByteArray lineOf(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QString kindWord(TidyPlan::Kind kind)
{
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
    const QStringList names
        = dir.entryList({QStringLiteral("*.journal")}, QDir::Files, QDir::Name | QDir::Reversed);
    for (const QString &name : names)
        paths << dir.filePath(name);
    return paths;
}

QString TidyJournal::lastUndoable()
{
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
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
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
        const auto at = [&](const char *key) -> int {
            const int n = o.value(QLatin1String(key)).toInt(-1);
            return n >= 0 && n < c->actions.size() ? n : -1;
        };
        if (o.contains(QLatin1String("action"))) {
            TidyAction a;
            a.kind = actionKind(o.value(QLatin1String("action")).toString());
            a.from = o.value(QLatin1String("from")).toString();
            a.to = o.value(QLatin1String("to")).toString();
            a.root = o.value(QLatin1String("root")).toString();
            a.bytes = qint64(o.value(QLatin1String("bytes")).toDouble());
            a.modifiedNs = o.value(QLatin1String("mtime")).toString().toLongLong();
            a.titleId = o.value(QLatin1String("titleId")).toString();
            a.item = o.value(QLatin1String("item")).toInt();
            a.reason = o.value(QLatin1String("reason")).toString();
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
    if (!headerSeen && error)
        *error = QStringLiteral("empty journal");
    return headerSeen;
}

TidyJournal::~TidyJournal()
{
    if (m_file.isOpen())
        sync();
}

bool TidyJournal::create(const QString &path, const TidyPlan &plan, Trash::Place place,
                         QString *error)
{
    m_file.setFileName(path);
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
    for (const TidyAction &a : plan.actions) {
        text += lineOf({{QStringLiteral("action"), a.kindName()},
                        {QStringLiteral("from"), a.from},
                        {QStringLiteral("to"), a.to},
                        {QStringLiteral("root"), a.root},
                        {QStringLiteral("bytes"), double(a.bytes)},
                        {QStringLiteral("mtime"), QString::number(a.modifiedNs)},
                        {QStringLiteral("titleId"), a.titleId},
                        {QStringLiteral("item"), a.item},
                        {QStringLiteral("reason"), a.reason}});
    }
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
    QJsonObject o {{QStringLiteral("done"), n}};
    if (!to.isEmpty())
        o.insert(QStringLiteral("to"), to);
    return writeLine(lineOf(o), false);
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
    return writeLine(lineOf({{QStringLiteral("folder"), folder}}), true);
}

bool TidyJournal::beginUndo()
{
    return writeLine(lineOf({{QStringLiteral("undo"), true}}), true);
}

bool TidyJournal::end(Phase phase)
{
    return writeLine(lineOf({{QStringLiteral("end"), phaseWord(phase)}}), true);
}

bool TidyJournal::writeLine(const QByteArray &line, bool syncNow)
{
    if (m_file.write(line) != line.size()) {
        m_error = m_file.errorString();
        return false;
    }
    if (syncNow || !m_sinceSync.isValid() || m_sinceSync.elapsed() >= kSyncEveryMs)
        return sync();
    return true;
}

bool TidyJournal::sync()
{
    m_sinceSync.start();
#ifdef Q_OS_WIN
    const bool ok = FlushFileBuffers(HANDLE(_get_osfhandle(m_file.handle()))) != 0;
#else
    const bool ok = ::fsync(m_file.handle()) == 0;
#endif
    if (!ok)
        m_error = QStringLiteral("cannot sync %1").arg(m_file.fileName());
    return ok;
}
