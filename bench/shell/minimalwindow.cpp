// The baseline of the start-up benchmark: a Qt widgets program that shows one
// window and says so when it is shown.

#include <QApplication>
#include <QTextStream>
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
    Window window;
    window.resize(934, 682);
    window.show();
    return QApplication::exec();
}
