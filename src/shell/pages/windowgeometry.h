#pragma once

#include <QObject>
#include <QRect>

class QScreen;
class QWidget;

// Remembers a top-level window's size, position and maximised state in
// setting.ini. The constructor places the window: where it was left when that
// place is still on a screen, else centred on the screen that holds the
// pointer (the first start too). The keys are written together, once, when
// the window closes.
class WindowGeometry : public QObject
{
    Q_OBJECT
public:
    explicit WindowGeometry(QWidget *window);

    void restore();
    [[nodiscard]] bool save() const;

    // Whether enough of the top edge of `frame` (where the title bar is) lies
    // on one of the screens to grab the window with the pointer.
    static bool isReachable(const QRect &frame);
    // `size`, at most the screen's free area, centred on it.
    static QRect centredOn(const QScreen *screen, const QSize &size);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
};
