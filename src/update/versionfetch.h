#pragma once

#include "update/versioncheck.h"

#include <functional>

class QObject;

// Runs GetLastClientVersion on a worker, starting from a copy of LastVersion
// (so a failed fetch gives the previous content back), and hands the result
// to `done` on `context`'s thread. Nothing is called when `context` is gone.
void FetchLastClientVersion(QObject *context, std::function<void(const TVersion &)> done);
