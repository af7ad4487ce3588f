#pragma once

#include "scan/packagefile.h"
#include "tidy/namepattern.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// One file to move: to the trash, to a new name, or into another folder.
struct TidyAction
{
    enum Kind { Trash, Rename, Move };
    Kind kind = Trash;
    QString from; // native separators
    QString to; // the new path; for the system trash, where it went (empty until then)
    QString root; // the library folder it was found below
    qint64 bytes = 0;
    qint64 modifiedNs = 0; // when the plan was made; a file changed since is skipped
    QString reason; // why it is offered, or why it was skipped
    QString titleId;
    QString keptPath; // a duplicate: the copy that stays in its place
    int item = 0; // actions of one item (a split set's parts) go together or not at all
    bool done = false;

    // "trash", "rename", "move": the checker's words.
    QString kindName() const;
};

// What a tidy-up would do, before anything moves: the actions offered, and
// those left out with their reasons (conflicts, a title not known ...).
struct TidyPlan
{
    enum Kind { CleanUp, Rename };
    Kind kind = CleanUp;
    QVector<TidyAction> actions;
    QVector<TidyAction> leftOut;

    qint64 bytes() const;
    int items() const;
    bool isEmpty() const { return actions.isEmpty(); }
    // Only the actions of the items for which `wanted(item)` holds (the
    // check boxes of the plan page).
    TidyPlan only(const std::function<bool(int item)> &wanted) const;
};

// What the library knows of a title beyond its files (the catalogue's title
// and region, the folder's category); empty members where it knows nothing.
struct TitleFacts
{
    QString title, region, category;
};
using TitleFactsOf = std::function<TitleFacts(const QString &titleId)>;

namespace TidyPlanner {

// The older copies to move to the trash: every duplicate and superseded game
// or patch, a split set as one item. Never offered: an add-on, an incomplete
// set or download, an unreadable file, the newest sound copy of a title's
// game or patch. Of copies of one package the first sound one met is kept
// (the first configured folder's), or the one whose path is in `keep`.
// `roots` are the library folders (for a set-aside trash on their volume).
TidyPlan cleanUp(const QVector<PackageFile> &files, const QStringList &roots,
                 const QStringList &keep = {});

struct RenameOptions
{
    QString pattern; // empty: names are kept
    QString folderPattern; // empty: files stay in their folders
    QStringList roots; // the library folders: a title's folder is made below its root
    TitleFactsOf facts; // may be empty
};
// Every package whose name from the pattern (and folder, when organised)
// differs from its own. A split set's parts keep their "_N" and go together.
// Two files to one name, or a name that is taken, are left out.
TidyPlan rename(const QVector<PackageFile> &files, const RenameOptions &options);

// The facts a name is made from.
NameFields nameFieldsOf(const PackageFile &file, const TitleFacts &facts);

} // namespace TidyPlanner
