/*
 * Builds the two kinds of tidy-up plan from scanned package files: a clean-up that sends spare
 * copies to the trash, and a rename that gives files names made from a pattern and, when asked, a
 * title's folder below their library root. Both group files into items (a split set's parts) with
 * packageItemsOf, make one TidyAction per file, and pass each item through addItem, which stamps
 * current sizes and times or puts the whole item in leftOut when a file is gone. A rename first
 * plans every item, then looks for clashing targets across all of them, and only then decides
 * which items are offered and which are left out.
 */
#include "tidy/tidyplan.h"

#include "tidy/filemove.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("TidyPlanner", text);
}

// Picks the longest root that the path starts with, compared with forward slashes and with a slash
// added to the root, so a nested library folder wins over its parent and "/lib2/x" does not match
// "/lib". Example: roots "/lib" and "/lib/ps4" with path "/lib/ps4/a.pkg" give "/lib/ps4". Gives
// an empty string when no root matches.
QString rootOf(const QString &path, const QStringList &roots)
{
    QString best;
    const QString clean = QDir::fromNativeSeparators(path);
    for (const QString &root : roots) {
        QString r = QDir::fromNativeSeparators(root);
        if (!r.endsWith(QLatin1Char('/')))
            r += QLatin1Char('/');
        if (clean.startsWith(r) && r.size() > best.size())
            best = r;
    }
    // The added slash is dropped again unless the best root is "/" itself (size 1), which must not
    // become empty; an empty result stays empty.
    if (best.size() > 1)
        best.chop(1);
    return QDir::toNativeSeparators(best);
}

QString fileNameOf(const QString &path)
{
    return QFileInfo(QDir::fromNativeSeparators(path)).fileName();
}

QString folderOf(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(QDir::fromNativeSeparators(path)).path());
}

// Adds no separator when the folder already ends with one, as a drive's root does, so no doubled
// separator appears.
QString joined(const QString &folder, const QString &name)
{
    if (folder.endsWith(QDir::separator()))
        return folder + name;
    return folder + QDir::separator() + name;
}

QString kindText(PackageKind kind)
{
    switch (kind) {
    case PackageKind::Game:
        return QStringLiteral("Game");
    case PackageKind::Patch:
        return QStringLiteral("Patch");
    case PackageKind::Dlc:
        return QStringLiteral("DLC");
    default:
        return QStringLiteral("Other");
    }
}

} // namespace

// The empty string is reached only for a value outside the three kinds.
QString TidyAction::kindName() const
{
    switch (kind) {
    case Trash:
        return QStringLiteral("trash");
    case Rename:
        return QStringLiteral("rename");
    case Move:
        return QStringLiteral("move");
    }
    return QString();
}

qint64 TidyPlan::bytes() const
{
    qint64 total = 0;
    for (const TidyAction &a : actions)
        total += a.bytes;
    return total;
}

int TidyPlan::items() const
{
    // Counts distinct item numbers, since one item (a split set) gives one action per part.
    QSet<int> seen;
    for (const TidyAction &a : actions)
        seen.insert(a.item);
    return int(seen.size());
}

// The new plan keeps the kind and the actions' own item numbers, but not leftOut.
TidyPlan TidyPlan::only(const std::function<bool(int item)> &wanted) const
{
    TidyPlan plan;
    plan.kind = kind;
    for (const TidyAction &a : actions) {
        if (wanted(a.item))
            plan.actions.append(a);
    }
    return plan;
}

namespace TidyPlanner {

namespace {

// The item's actions, with the files' sizes and times as they are now; an
// item with a file that is gone is left out whole.
void addItem(TidyPlan *plan, const QVector<TidyAction> &actions)
{
    QVector<TidyAction> stamped = actions;
    for (TidyAction &a : stamped) {
        const FileMove::Stamp s = FileMove::stamp(a.from);
        // A directory at the path counts as gone too. Every action of the item, those already
        // stamped included, gets the reason and goes to leftOut, so a set is never offered in
        // part.
        if (!s.exists || s.isDir) {
            for (TidyAction &b : stamped)
                b.reason = tr("The file is no longer there");
            plan->leftOut += stamped;
            return;
        }
        // These stamps are what the apply later compares against to skip a file changed since the
        // plan was made.
        a.bytes = s.size;
        a.modifiedNs = s.modifiedNs;
    }
    plan->actions += stamped;
}

} // namespace

TidyPlan cleanUp(const QVector<PackageFile> &files, const QStringList &roots,
                 const QStringList &keep)
{
    TidyPlan plan;
    plan.kind = TidyPlan::CleanUp;
    const QVector<PackageItem> items = packageItemsOf(files);
    for (const SpareCopy &spare : spareCopiesOf(files, items, keep)) {
        const PackageItem &item = items.at(spare.item);
        // An empty keptPath means the copy was superseded by a newer version; otherwise it
        // duplicates the copy at keptPath.
        const QString reason = spare.keptPath.isEmpty()
            ? tr("Superseded by version %1").arg(spare.newerVersion)
            : tr("A copy of %1").arg(spare.keptPath);
        QVector<TidyAction> actions;
        for (const int f : item.files) {
            TidyAction a;
            a.kind = TidyAction::Trash;
            a.from = files.at(f).path;
            a.root = rootOf(a.from, roots);
            // Every part takes the title ID of the item's head file, not its own.
            a.titleId = files.at(item.head).titleId;
            a.reason = reason;
            a.keptPath = spare.keptPath;
            a.item = spare.item;
            actions.append(a);
        }
        addItem(&plan, actions);
    }
    return plan;
}

NameFields nameFieldsOf(const PackageFile &file, const TitleFacts &facts)
{
    NameFields n;
    // The header's title wins; the facts only fill in for a file that has none.
    n.title = file.title.isEmpty() ? facts.title : file.title;
    n.titleId = file.titleId;
    n.contentId = file.contentId;
    n.kind = kindText(file.kind);
    // DLC gets no version, so a pattern's version field is empty for it.
    n.version = file.kind == PackageKind::Dlc ? QString() : file.version;
    n.region = NamePattern::regionOfContentId(file.contentId);
    if (n.region.isEmpty())
        n.region = facts.region;
    n.sysver = file.systemVersion;
    n.category = facts.category;
    return n;
}

TidyPlan rename(const QVector<PackageFile> &files, const RenameOptions &options)
{
    TidyPlan plan;
    plan.kind = TidyPlan::Rename;
    // Neither pattern set: nothing would change, so an empty plan of the rename kind is returned.
    if (options.pattern.isEmpty() && options.folderPattern.isEmpty())
        return plan;
    const QVector<PackageItem> items = packageItemsOf(files);
    // A missing title blocks an item only when one of the patterns uses it.
    const bool needsTitle = options.pattern.contains(QLatin1String("{title}"))
        || options.folderPattern.contains(QLatin1String("{title}"));

    // A title the header of another of its packages tells (a PS5 package,
    // an unreadable one, has none of its own).
    QHash<QString, QString> headerTitles;
    for (const PackageFile &f : files) {
        // The first non-empty title met for a title ID wins.
        if (!f.title.isEmpty() && !headerTitles.contains(f.titleId))
            headerTitles.insert(f.titleId, f.title);
    }
    QHash<QString, TitleFacts> factsOfTitle;

    struct Planned
    {
        QVector<TidyAction> actions;
        bool conflict = false;
        QString reason;
    };
    QVector<Planned> planned;
    QHash<QString, QVector<int>> byTarget; // the new path, compared without case

    for (int i = 0; i < items.size(); ++i) {
        const PackageItem &item = items.at(i);
        if (item.head < 0)
            continue; // parts without their first: nothing names them
        const PackageFile &h = files.at(item.head);
        if (h.titleId.isEmpty())
            continue;
        // Facts are asked for once per title ID and kept, an empty TitleFacts included when no
        // lookup is given.
        auto facts = factsOfTitle.find(h.titleId);
        if (facts == factsOfTitle.end())
            facts = factsOfTitle.insert(h.titleId,
                                        options.facts ? options.facts(h.titleId) : TitleFacts());
        NameFields fields = nameFieldsOf(h, *facts);
        if (fields.title.isEmpty())
            fields.title = headerTitles.value(h.titleId);

        Planned p;
        QString stem, folder;
        // A reason set here does not stop the loop: the item's actions are still built so it shows
        // in leftOut with that reason.
        if (needsTitle && fields.title.isEmpty())
            p.reason = tr("No title is known for this package");
        if (!options.pattern.isEmpty())
            stem = NamePattern::expand(options.pattern, fields);
        const QString root = rootOf(h.path, options.roots);
        // A file below no root gets no title folder and stays where it is.
        if (!options.folderPattern.isEmpty() && !root.isEmpty()) {
            const QString name
                = safeFileName(NamePattern::expand(options.folderPattern, fields), QString());
            if (name.isEmpty() && p.reason.isEmpty())
                p.reason = tr("The folder pattern gives no name");
            folder = joined(root, name);
        }
        int lastPart = 0;
        for (const int f : item.files)
            lastPart = qMax(lastPart, files.at(f).part);
        // A set, or a file that is itself a part, gets "_N.pkg" with the highest part number
        // (parts up to 12 give "_12.pkg"), handed to safeFileName for every part alike; a single
        // package gets none.
        const QString longest = item.files.size() > 1 || h.part >= 0
            ? QStringLiteral("_%1.pkg").arg(lastPart)
            : QString();

        bool changes = false;
        for (const int f : item.files) {
            const PackageFile &file = files.at(f);
            const QString oldName = fileNameOf(file.path);
            QString newName = oldName;
            // Once a reason is set, this and the remaining files keep their old names.
            if (!options.pattern.isEmpty() && p.reason.isEmpty()) {
                // A part keeps the tail of its old name after the set's name, lowercased:
                // "Foo_3.PKG" with set name "Foo" gives "_3.pkg"; a single file gets ".pkg".
                const QString suffix = file.part >= 0 ? oldName.mid(file.setName.size()).toLower()
                                                      : QStringLiteral(".pkg");
                newName = safeFileName(stem, suffix, longest);
                if (newName.isEmpty())
                    p.reason = tr("The pattern gives no name");
            }
            TidyAction a;
            a.from = file.path;
            a.root = root;
            a.titleId = h.titleId;
            a.item = i;
            const QString oldFolder = folderOf(file.path);
            const QString newFolder = folder.isEmpty() ? oldFolder : folder;
            // Move whenever the folder changes, even if the name changes as well.
            a.kind = newFolder == oldFolder ? TidyAction::Rename : TidyAction::Move;
            a.to = joined(newFolder, newName);
            changes = changes || a.to != a.from;
            p.actions.append(a);
        }
        // An item with no target differing from its source and no reason is dropped; it appears in
        // neither list.
        if (!changes && p.reason.isEmpty())
            continue;
        if (p.reason.isEmpty()) {
            for (const TidyAction &a : std::as_const(p.actions)) {
                // A case-only change targets the file itself, which stamp would find, so it is not
                // taken as a clash.
                if (a.to.compare(a.from, Qt::CaseInsensitive) == 0)
                    continue; // only the letter case changes
                if (FileMove::stamp(a.to).exists) {
                    p.reason = tr("A file named %1 is already there").arg(fileNameOf(a.to));
                    break;
                }
            }
        }
        p.conflict = !p.reason.isEmpty();
        for (const TidyAction &a : std::as_const(p.actions))
            byTarget[a.to.toCaseFolded()].append(int(planned.size()));
        planned.append(p);
    }
    // exFAT and NTFS compare names without case: two files to one name either
    // way are both left out.
    for (auto it = byTarget.cbegin(); it != byTarget.cend(); ++it) {
        // Two or more entries mean two files aim at one name, even two files of the same item.
        if (it->size() < 2)
            continue;
        for (const int p : *it) {
            // An item already in conflict keeps its first reason.
            if (!planned[p].conflict) {
                planned[p].conflict = true;
                planned[p].reason = tr("Another file would get the name %1")
                                        .arg(fileNameOf(planned[p].actions.first().to));
            }
        }
    }
    for (Planned &p : planned) {
        if (p.conflict) {
            for (TidyAction &a : p.actions)
                a.reason = p.reason;
            // Conflicting items go to leftOut without stamps, each action carrying the item's
            // reason.
            plan.leftOut += p.actions;
        } else {
            // A set's part that keeps its name still goes with the others.
            addItem(&plan, p.actions);
        }
    }
    return plan;
}

} // namespace TidyPlanner
