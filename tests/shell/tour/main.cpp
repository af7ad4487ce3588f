// varnock-tour: the desktop program with a tour that drives its real window
// as a user would and saves pictures of what it shows. A test driver, never
// shipped: scripts/screenshots.sh runs the screenshot tour, bench/update/soak.sh
// the update tour (under the name of the program it replaces).
//   VARNOCK_SCREENSHOT_DIR=DIR  every page, then quits (VARNOCK_SCREENSHOT_PACK_LINK
//                               adds the link generator with that link)
//   VARNOCK_UPDATE_TOUR_DIR=DIR "Get New Version" and what follows
// Without either it runs as the desktop program does.

#include "screenshottour.h"
#include "shell/application.h"
#include "shell/pages/mainwindow.h"
#include "updatetour.h"

#include <QTimer>

int main(int argc, char *argv[])
{
    const QString screenshots = qEnvironmentVariable("VARNOCK_SCREENSHOT_DIR");
    const QString updateTour = qEnvironmentVariable("VARNOCK_UPDATE_TOUR_DIR");
    WindowShownHook tour;
    if (!screenshots.isEmpty()) {
        tour = [screenshots](TfmMain &window, const QString &) {
            QTimer::singleShot(500, &window, [&window, screenshots]() {
                runScreenshotTour(&window, screenshots);
            });
        };
    } else if (!updateTour.isEmpty()) {
        tour = [updateTour](TfmMain &window, const QString &installMessage) {
            QTimer::singleShot(500, &window, [&window, updateTour, installMessage]() {
                runUpdateTour(&window, updateTour, installMessage);
            });
        };
    }
    return runDesktopProgram(argc, argv, tour);
}
