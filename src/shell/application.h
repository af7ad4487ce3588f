#pragma once

#include <QString>

#include <functional>

class TfmMain;

// Called once the main window is first shown, with the message of an update
// that could not be installed (empty when there was none). A hook that is set
// takes over showing that message.
using WindowShownHook = std::function<void(TfmMain &window, const QString &installMessage)>;

// The desktop program: one instance per user, the folder entry of the file
// managers, the splash, the theme, the windows and the message loop. Returns
// the process's exit code. The program's own entry passes no hook; the test
// drivers that tour the real window pass theirs.
int runDesktopProgram(int &argc, char **argv, const WindowShownHook &onShown = {});
