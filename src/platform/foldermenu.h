#pragma once

#include <QString>

// The folder context-menu entry "Check Update (Brastel)", which starts the
// program with the chosen folder as its one argument. On Windows it is the
// Explorer entry Directory\shell\brastel in the user's own classes
// (HKEY_CURRENT_USER\Software\Classes, merged into HKEY_CLASSES_ROOT); elsewhere a
// desktop entry for folders, a Dolphin service menu and a Nautilus script
// below $XDG_DATA_HOME. Written again at every start, so it always points at
// the executable that ran last.
enum class FolderMenuResult {
    Written, // the entry points at this executable
    KeptExisting, // could not be written, but an earlier entry exists
    NeedsAdministrator, // could not be written and none exists: tell the user
                        // "Please Run Application As Administrator"
    ShellKeyCreated, // Windows only: Directory\shell was missing and was
                     // created; tell the user "Key not found! Created now."
};

struct FolderMenuOptions
{
    // The program to start; empty = this process's executable.
    QString executable;
    // Icon shown with the entry (a file or a ":/" resource, copied next to the
    // entries); empty or unreadable = a generic folder icon. Windows always
    // takes the executable's own icon.
    QString icon;
};

// Writes the "Utility" / "SetUpdateGameOnFolderMenu..." log lines itself; the
// caller only shows the message a result asks for. Tests point $XDG_DATA_HOME
// at a temporary folder so a user's own entries are left alone.
FolderMenuResult SetUpdateGameOnFolderMenu(const FolderMenuOptions &options = {});
