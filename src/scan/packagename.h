#pragma once

#include <QString>

// What a package file's name tells: the title ID, its platform and the local
// version. Only the name is read, never the file.
struct PackageName
{
    QString titleId; // "CUSA12345" or "PPSA12345", upper case; empty: not recognised
    QString platform; // "PS4" or "PS5"
    QString version; // "01.05", "01.004"; empty when the name carries none

    bool isRecognised() const { return !titleId.isEmpty(); }
};

// Whether a file name is a package name at all ("*.pkg", any letter case).
bool hasPackageExtension(const QString &fileName);

// Cuts a package file name (with or without ".pkg"):
// - the title ID is "CUSA" or "PPSA" and exactly five digits anywhere in the
//   name, in any letter case, not part of a longer run of letters and digits;
//   the one inside a content ID wins, else the first;
// - the version is the content ID's last "-Annnn" before "-V" ("-A0105" gives
//   01.05; "-A0000", an add-on, gives none), else the highest "v1.07",
//   "[v01.07]", "Update v1.07", "UPDATE 1.02" or "UPDATEv1.54" number, written
//   NN.NN, or PS5 form "v1.004", "1.004.000", "01.004", written "01.004" and
//   "01.004.000" (compared as numbers). Firmware tags ("[5.05]",
//   "(FW 9.00+)", "[FW750]", "(Fix5.05)") are never versions.
PackageName parsePackageName(const QString &fileName);
