#pragma once

#include <QString>

// How the program was put on the machine. A copy is an installed one when the
// installation left the file `installed-copy` for it, whose one line names the
// kind: on Linux <exe dir>/../share/varnock/installed-copy ("package", shipped
// by the Debian package), on Windows <exe dir>\installed-copy ("all-users",
// written by the installer for an all-users install only). Whether the folder
// can be written right now does not matter.
enum class AppLayout {
    // Everything else (an unpacked archive, a build tree, a per-user Windows
    // install): everything it stores lives below its folder, even when that
    // folder is read-only.
    Portable,
    // An installed copy: the data goes to the user's folders (XDG on Linux,
    // %APPDATA% and %LOCALAPPDATA% on Windows); the package manager or the
    // installer, not the program, replaces the program's files on Linux.
    Installed,
};

// Which kind of file a folder holds; it matters only for an installed copy,
// whose files are spread over the user's folders.
enum class AppStore {
    Data, // $XDG_DATA_HOME/varnock, %LOCALAPPDATA%\Varnock: the log, banners, markers, downloads
    Settings, // $XDG_CONFIG_HOME/varnock, %APPDATA%\Varnock: setting.ini
    Cache, // $XDG_CACHE_HOME/varnock, %LOCALAPPDATA%\Varnock: covers and the game cache
};

// The layout of the running program. $VARNOCK_HOME does not change it: an
// installed copy pointed at another data folder is still installed.
AppLayout programLayout();
// The kind the marker file names ("package", "all-users"); empty for a
// portable copy.
QString installedCopyKind();
// Whether the program's own folder can be written now (a portable copy in a
// read-only folder cannot update itself without elevation).
bool programFolderWritable();
inline bool isInstalledPackage()
{
    return programLayout() == AppLayout::Installed;
}

// The application folder, with a trailing separator, followed by `sub` and a
// separator when `sub` is not empty. The folder is $VARNOCK_HOME when set, else
// the executable's folder for the portable layout; for an installed copy it is
// the user's folder of `store`, and a leading "data" of `sub` is dropped
// there (data/setting.ini is ~/.config/varnock/setting.ini, data/game/ is
// ~/.cache/varnock/game/). The folder and its missing parents are created;
// when that fails the result is empty, so callers fall back to paths relative
// to the current directory. Never fails.
QString GetAppPath(const QString &sub = QString(), AppStore store = AppStore::Data);

// The same folder without creating it (for callers that only look).
QString appFolderPath(const QString &sub, AppStore store = AppStore::Data);

// The folder the executable lives in.
QString executableDir();

// A read-only file shipped with the program (endpoints.ini): beside the
// executable (build tree, portable folder), else in the installation's
// share/varnock/ (/usr/share/varnock/ for /usr/bin/varnock).
QString shippedFilePath(const QString &name);

// The marker file of an installed copy for a program in `folder`.
QString installedCopyMarkerPath(const QString &folder);

// For tests: the program behaves as if its executable lived in `folder`,
// writable or not (a test running as root cannot make a folder read-only to
// itself). An empty `folder` goes back to the real executable.
void setProgramFolderForTesting(const QString &folder, bool writable);
