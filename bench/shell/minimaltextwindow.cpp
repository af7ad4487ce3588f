// The fair baseline of the start-up benchmark: a Qt widgets program that
// shows one window with a line of text in the desktop program's fonts and
// says so when it is shown. It is linked against the shared libraries the
// desktop program links (see CMakeLists.txt), so loading and relocating them
// is paid on both sides; it does nothing else but set the program's font.

#include "shell/look/applicationfont.h"
#include "shownwindow.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    applyApplicationFont(); // the desktop program's font

    ShownWindow window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Keep your PS4 and PS5 library up to date")));
    window.resize(934, 682);
    window.show();
    return QApplication::exec();
}
