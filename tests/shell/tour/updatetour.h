#pragma once

#include <QString>

class TfmMain;

// Presses "Get New Version" as a user would and saves PNGs of what follows
// into `folder`: the About page, the update window before, during and after
// the download; or, when the running version is the newest, the About page
// and a text file with the message shown. Message boxes are answered by the
// program itself meanwhile. Started by varnock-tour when VARNOCK_UPDATE_TOUR_DIR is
// set; the installer ends the program, the new one takes its own pictures.
// A refused archive or failed download ends the tour with a picture of its
// reason. After an install that failed (`installMessage`), the tour shows and
// pictures that message instead and makes no second attempt. The outcome is
// one line in selfupdate-result.txt.
void runUpdateTour(TfmMain *window, const QString &folder, const QString &installMessage);
