#pragma once

#include <QString>

class TfmMain;

// Presses "Get New Version" as a user would and saves PNGs of what follows
// into `folder`: the About page, the update window before, during and after
// the download; or, when the running version is the newest, the About page
// and a text file with the message shown. Message boxes are answered by the
// program itself meanwhile. Started by main() when VARNOCK_UPDATE_TOUR_DIR is
// set; the installer ends the program, the new one takes its own pictures.
void runUpdateTour(TfmMain *window, const QString &folder);
