#pragma once

#include <QString>

class TfmMain;

// Walks the finished window through its pages and saves a PNG of each into
// `folder` (menu, game list in both views, Game Info, settings in both
// themes, About, and the link page for the link in
// VARNOCK_SCREENSHOT_PACK_LINK when set), then quits. Started by varnock-tour when
// VARNOCK_SCREENSHOT_DIR is set (scripts/screenshots.sh); the saved theme is left untouched.
void runScreenshotTour(TfmMain *window, const QString &folder);
