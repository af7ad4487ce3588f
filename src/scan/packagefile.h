#pragma once

#include "scan/packageheader.h"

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
    QString title; // from the header, else read from the name; may be empty
    QString version; // empty: none or unknown
    PackageKind kind = PackageKind::Game;
    bool fromHeader = false; // else the name
    qint64 bytes = 0; // on disk
    quint64 declaredSize = 0; // from the header; 0 when unknown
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

// The space that older copies take: duplicate and superseded files (their
// split parts included in the bytes, not in the count).
struct OlderCopies
{
    int files = 0;
    qint64 bytes = 0;
};
OlderCopies olderCopiesOf(const QVector<PackageFile> &files);
