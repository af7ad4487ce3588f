#pragma once

#include <QString>
#include <QStringList>

// The facts a name pattern can use, as the package tells them.
struct NameFields
{
    QString title;
    QString titleId; // "CUSA01234"
    QString contentId;
    QString kind; // "Game", "Patch", "DLC"
    QString version; // "01.14"; empty for an add-on
    QString region; // "US", "EU", "JP", "Asia" ...; empty when unknown
    QString sysver; // the system version it needs: "9.00"
    QString category; // the library folder's category
};

// A file name pattern such as "{title} [{titleId}] [{kind} {version}]".
namespace NamePattern {

QString defaultPattern();
// The folder of a title when files are organised.
QString defaultFolderPattern();
// The field names, without braces, in the order they are offered.
QStringList fieldNames();

// Empty when `pattern` can be used; else why not (an unknown field, a brace
// left open, no field at all).
QString check(const QString &pattern);

// The pattern with its fields filled in. Brackets left empty by an empty
// field ("[]", "( )") go, and blanks are folded; the result is not yet a
// valid file name (see safeFileName).
QString expand(const QString &pattern, const NameFields &fields);

// The region of a content ID's service prefix ("UP0002-..." is "US").
QString regionOfContentId(const QString &contentId);

} // namespace NamePattern

// `stem` made a name every file system packages are carried on accepts
// (exFAT, NTFS, the Linux ones), with `suffix` (".pkg", "_1.pkg", or empty for
// a folder) kept whole after it: control, bidi and zero-width characters
// dropped, <>:"/\|?* replaced, no trailing dot or blank, no reserved device
// name (CON, NUL, COM1 ...), at most 255 UTF-8 bytes and 255 UTF-16 units,
// cut between characters. `maxSuffix` is the longest suffix the same stem
// must also take (the last part of a split set), so every part keeps one stem.
// Empty when nothing of the stem is left.
QString safeFileName(const QString &stem, const QString &suffix, const QString &maxSuffix = {});
