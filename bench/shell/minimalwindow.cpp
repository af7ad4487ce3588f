// The baseline of the start-up benchmark: a Qt widgets program that shows one
// window and says so when it is shown.

#include "shownwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ShownWindow window;
    window.resize(934, 682);
    window.show();
    return QApplication::exec();
}
