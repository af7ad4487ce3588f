#pragma once

#include <QString>

// A few translated words for why the system refused a file or folder ("the
// disk is full", "permission denied"), for messages a user reads; the
// system's own text goes to the log. `error` is an errno value.
QString systemReason(int error);
// The same for a folder or file that could not be read.
QString systemReadReason(int error);
