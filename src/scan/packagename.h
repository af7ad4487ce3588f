#pragma once

#include "scan/packageheader.h"

#include <QString>

// What a package file's name tells: the title ID, its platform, the local
// version, the kind of package and a readable title. Only the name is read,
// never the file.
struct PackageName
{
    QString titleId; // "CUSA12345" or "PPSA12345", upper case; empty: not recognised
    QString platform; // "PS4" or "PS5"
    QString version; // "01.05", "01.004"; empty when the name carries none
    // Game unless the name says add-on or patch; an add-on carries no version.
    PackageKind kind = PackageKind::Game;
    // The words before the title ID (or, when there are none, after it), with
    // group tags, separators, versions and tags cleaned; empty when none.
    QString title;

    bool isRecognised() const { return !titleId.isEmpty(); }
};

// Whether a file name is a package name at all ("*.pkg", any letter case).
bool hasPackageExtension(const QString &fileName);

// Cuts a package file name (with or without ".pkg"):
// - the title ID is "CUSA" or "PPSA" and exactly five digits anywhere in the
//   name, in any letter case, not part of a longer run of letters and digits;
//   the one inside a content ID wins, else the first;
// - the version is, first, the last application-version field "A0105"
//   standing alone ("-A0105-V0100", "_A0105_", "-A0108-"; "A0000", an add-on,
//   gives none); else the highest marked number: "v1.07", "[v01.07]",
//   "V0107", "Update v1.07", "UPDATE 1.02", "PATCH.1.05", "1.05 Update", or
//   the PS5 forms "v1.004", "1.004.000", "01.004"; else a bare "1.05" below
//   4.00. Numbers are written NN.NN ("v1.2" is 01.20) or "01.004" and
//   compared as numbers;
// - firmware numbers are never versions: a number after a firmware word
//   ("FW 9.00", "BACKPORT_5.05", "(Fix 9.00)", "Requires 9.00") or followed by
//   "+" or a firmware word ("9.00+", "5.05 FW"). "Fix", "Backport" and "BP"
//   also tag releases: before "v" and a version below 4.00, outside brackets,
//   they leave it a version ("USA-Fix-v1.14");
// - the kind is an add-on for an "A0000" field or the word "DLC"/"add-on",
//   else a patch for "Update"/"Patch", else a game; a word that says it is
//   merged into the package ("DLC-Merged", "+ Update", "incl. DLC") does not
//   count.
PackageName parsePackageName(const QString &fileName);
