#pragma once

#include "admin/configfile.h"
#include "api/apiserver.h"
#include "store/database.h"

#include <QCommandLineOption>
#include <QList>

namespace recordd {

// The options of `serve`, which are also the keys of the configuration file.
const QList<QCommandLineOption> &serveOptions();

// The server's options from the command line over the configuration file; a bad value's message
// names where it came from. `connections` is the size of the database pool.
[[nodiscard]] bool readServerOptions(const OptionValues &options, const DbConfig &db,
                                     const QString &dataDir, ServerOptions *server,
                                     int *connections, QString *error);

} // namespace recordd
