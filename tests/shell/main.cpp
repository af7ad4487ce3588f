#include "shell/folderpicker.h"
#include "shell/messagebox.h"
#include "shell/savefilepicker.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Test discovery runs this binary without the test environment: never
    // look for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // No test ever waits on a real dialog.
    MessageBox::scriptAnswers(true);
    FolderPicker::scriptAnswers(true);
    SaveFilePicker::scriptAnswers(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
