#pragma once

#include "scan/packageheader.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// Findings of the library about one file, as bits.
namespace PackageFinding {
enum : quint8 {
    Duplicate = 1, // same content ID, kind and version as a file met earlier
    Superseded = 2, // a patch below a game or patch of its title on disk
    NoGame = 4, // a patch or add-on whose title has no game package on disk
    Incomplete = 8, // a split set short of bytes or of a part, or a cut download
    Unreadable = 16, // a PS4 header that cannot be read to its end
};
}

// The checker's words for the bits, in the order above.
QStringList packageFindingNames(quint8 findings);

// One package file of the library: what it is, where, and what the library
// found about it.
struct PackageFile
{
    QString path; // the whole path, native separators
    QString folder; // the folder that holds it, as walked
    QString titleId; // empty: not recognised
    QString platform; // "PS4" or "PS5"
    QString contentId;
    QString title; // from the header; empty otherwise
    QString nameTitle; // read from the file name when the header was not read; may be empty
    QString version; // empty: none or unknown
    PackageKind kind = PackageKind::Game;
    bool fromHeader = false; // else the name
    qint64 bytes = 0; // on disk
    quint64 declaredSize = 0; // from the header; 0 when unknown
    QString systemVersion; // from the header: "9.00"; empty when unknown
    QString setName; // split sets: the name without "_N.pkg"
    int part = -1; // split sets: the part's number (0 holds the header)
    quint8 findings = 0;

    // Whether the file may set its title's local version: a game or patch, or
    // a part whose name tells one (a part met without its set's first part
    // adds its title's row).
    bool setsVersion() const
    {
        return kind == PackageKind::Game || kind == PackageKind::Patch
            || (kind == PackageKind::Part && !version.isEmpty());
    }
};
// Texts and numbers only: a growing list moves its files rather than copying them.
Q_DECLARE_TYPEINFO(PackageFile, Q_RELOCATABLE_TYPE);

// The file's facts: the header's where it could be read, the name's otherwise
// (PS5 packages, continuation parts, unreadable headers).
PackageFile describePackage(const QString &folder, const QString &fileName, const QString &path,
                            qint64 bytes, const PackageHeader &header);

// Sets the findings of every file from the whole list (the order is the order
// met; a duplicate is the later file). Unreadable marks stay as they are.
void findLibraryFindings(QVector<PackageFile> &files);

// The list after files moved (old path -> new path, native separators): a
// moved file keeps its facts, one with an empty new path left the library,
// one with an empty old path came back and is read again. Findings are made
// again from the whole list.
void movePackageFiles(QVector<PackageFile> &files, const QVector<QPair<QString, QString>> &moves);

// The files of one package: a single file, or a split set's parts (part 0,
// which holds the facts, first).
struct PackageItem
{
    QVector<int> files; // indexes into the list
    int head = -1; // the file with the facts; -1 for parts without their first
};
// The list's packages in the order first met.
QVector<PackageItem> packageItemsOf(const QVector<PackageFile> &files);

// An older copy that may go: a duplicate or superseded game or patch that is
// complete and readable, while a sound newer or equal copy stays. Never an
// add-on, an incomplete set or download, an unreadable file, or the newest
// sound copy of a title's game or patch. Of copies of one package the first
// sound one met is kept, or the one with a file in `keep`.
struct SpareCopy
{
    int item = -1; // into packageItemsOf
    QString keptPath; // a duplicate: the copy that stays
    QString newerVersion; // superseded: the newest sound version of its title
};
QVector<SpareCopy> spareCopiesOf(const QVector<PackageFile> &files,
                                 const QVector<PackageItem> &items, const QStringList &keep = {});

// The findings each title's row shows, by title ID: those every package of
// the title carries (its only copy unreadable, its only set incomplete), a
// set counted by its first part. Titles with a sound copy are left out. Only
// Unreadable and Incomplete are told this way.
QHash<QString, quint8> rowFindingsByTitle(const QVector<PackageFile> &files);

// The space that older copies take: the spare copies (their split parts
// included in the bytes, not in the count). What a clean-up frees.
struct OlderCopies
{
    int files = 0;
    qint64 bytes = 0;
};
OlderCopies olderCopiesOf(const QVector<PackageFile> &files);
