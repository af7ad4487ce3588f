#pragma once

// Explorer's folder context-menu entry, Win32 and the standard library only.

#include <functional>
#include <string>

namespace VarnockWin {

enum class FolderMenuStatus {
    Written,
    KeptExisting,
    ShellKeyCreated,
    NeedsAdministrator,
};

// Receives each step's detail tag ("" for the routine itself, "OpenKey", ...) and text.
using FolderMenuLog = std::function<void(const std::wstring &detail, const std::wstring &text)>;

// "<executable>" "%1": both quoted, so paths with blanks arrive whole.
std::wstring folderMenuCommand(const std::wstring &executable);

// Writes the user's HKEY_CURRENT_USER\Software\Classes\Directory\shell\brastel
// with its caption, icon and command; Explorer merges it into
// HKEY_CLASSES_ROOT, and no administrator rights are needed. An entry that
// already starts this executable (an all-users installation writes one
// machine-wide) is left as it is. The caller logs the start and the end.
FolderMenuStatus writeFolderMenuEntry(const std::wstring &executable, const FolderMenuLog &log);

} // namespace VarnockWin
