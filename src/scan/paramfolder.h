#pragma once

#include <QString>

// The folder to check instead of the configured ones: the command-line argument,
// or a folder handed over by a later instance. The scan run reads it, checks
// only that folder and clears it at its end. Main thread only.
extern QString ParamFolder;
