// The fair baseline of the start-up benchmark: a Qt widgets program that
// shows one window with a line of text in the desktop program's fonts and
// says so when it is shown. It is linked against the shared libraries the
// desktop program links (see CMakeLists.txt), so loading and relocating them
// is paid on both sides; it does nothing else.

#include <QApplication>
#include <QLabel>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWidget>

namespace {
class Window : public QWidget
{
protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        QTextStream(stdout) << "shown" << Qt::endl;
    }
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The desktop program's application font.
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Segoe UI"),
                      QStringLiteral("Tahoma"), QStringLiteral("Noto Sans Arabic"),
                      QStringLiteral("DejaVu Sans")});
    if (font.pointSizeF() < 9.5)
        font.setPointSizeF(9.5);
    QApplication::setFont(font);

    Window window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Keep your PS4 and PS5 library up to date")));
    window.resize(934, 682);
    window.show();
    return QApplication::exec();
}
