#pragma once

// The Apps & features entry the installer writes (the uninstall key
// Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnock). Win32 and the
// standard library only, so the MinGW test program runs it under Wine.

#include <string>

namespace VarnockWin {

enum class AppsEntryStatus {
    NoEntry, // no installer's entry names this folder (a portable copy)
    Current, // the entry already shows this version
    Updated, // the entry now shows this version
    NotWritable, // an all-users entry, and this process may not write it
};

// After a self-update the installed files are newer than the version the
// entry shows: when the user's or the machine's entry has InstallLocation
// `programFolder` (compared without case and trailing separator), its
// DisplayVersion becomes `version`.
AppsEntryStatus refreshAppsEntryVersion(const std::wstring &programFolder,
                                        const std::wstring &version);

} // namespace VarnockWin
