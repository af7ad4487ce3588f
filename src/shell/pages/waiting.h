#pragma once

#include <QDialog>
#include <QString>

class QLabel;

// The waiting box: small, fixed size, a title bar without system buttons, on top
// of every window, centred on the screen, right to left; a picture on the right
// and the text filling the rest. Created once at start-up; showing and closing
// only change its visibility.
class TfmWaiting : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ text WRITE setText)
public:
    explicit TfmWaiting(QWidget *parent = nullptr);
    ~TfmWaiting() override;

    static TfmWaiting *instance(); // the one created last, or nullptr
    static QString defaultText(); // "در حال اتصال به سرور ....."

    QString text() const;
    void setText(const QString &text); // an empty text puts the default text

    QLabel *lblText() const { return m_lblText; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *m_picture = nullptr; // drawn when first shown: most runs never show the box
    QLabel *m_lblText = nullptr;
};

// Main thread only. With show set: put the text into the waiting box (empty
// text: the default) and show it; it paints as soon as the caller returns to
// the event loop, which it must, since the work it waits for runs on a worker.
// With show clear: close it.
void ShowWaiting(bool show, const QString &text = QString());
