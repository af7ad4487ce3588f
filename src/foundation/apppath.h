#pragma once

#include <QString>

// The application folder: the executable's folder, or $VARNOCK_HOME when set.
// Returns that folder with a trailing separator, followed by `sub` and a
// separator when `sub` is not empty. The folder and its missing parents are
// created; when that fails the result is empty, so callers fall back to paths
// relative to the current directory. Never fails.
QString GetAppPath(const QString &sub = QString());

// The folder the executable lives in (where endpoints.ini is looked for).
QString executableDir();
