#pragma once

#include <QString>

// How the program was put on the machine, judged from the executable's folder.
enum class AppLayout {
    // A folder of its own that it can write (an unpacked archive, a build
    // tree, and always on Windows): everything it stores lives below it.
    Portable,
    // An installed package (/usr/bin/varnock): the folder is not the user's to
    // write, so the data goes to the user's XDG folders and the package
    // manager, not the program, replaces the program's files.
    Installed,
};

// Which kind of file a folder holds; it matters only for an installed package,
// whose files are spread over the XDG folders.
enum class AppStore {
    Data, // $XDG_DATA_HOME/varnock: the log, banners, markers, downloads
    Settings, // $XDG_CONFIG_HOME/varnock: setting.ini
    Cache, // $XDG_CACHE_HOME/varnock: covers and the game cache
};

// The layout of the running program. $VARNOCK_HOME does not change it: an
// installed package pointed at another data folder is still installed.
AppLayout programLayout();
inline bool isInstalledPackage()
{
    return programLayout() == AppLayout::Installed;
}

// The application folder, with a trailing separator, followed by `sub` and a
// separator when `sub` is not empty. The folder is $VARNOCK_HOME when set, else
// the executable's folder for the portable layout; for an installed package
// it is the XDG folder of `store`, and a leading "data" of `sub` is dropped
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

// For tests: the program behaves as if its executable lived in `folder`,
// writable or not (a test running as root cannot make a folder read-only to
// itself). An empty `folder` goes back to the real executable.
void setProgramFolderForTesting(const QString &folder, bool writable);
