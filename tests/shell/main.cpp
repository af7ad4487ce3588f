#include "shell/look/folderpicker.h"
#include "shell/look/messagebox.h"
#include "shell/look/savefilepicker.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Test discovery runs this binary without the test environment: never
    // look for a display.
    // Two desktop-sized screens side by side, as many users have, instead of
    // the platform's single small one.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM",
                "offscreen:configfile=" VARNOCK_FIXTURES_DIR "/offscreen-screens.json");
    QApplication app(argc, argv);
    // No test ever waits on a real dialog.
    MessageBox::scriptAnswers(true);
    FolderPicker::scriptAnswers(true);
    SaveFilePicker::scriptAnswers(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
