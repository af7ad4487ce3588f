#pragma once

#include <QImage>
#include <QWidget>

class QLabel;

// The splash window: borderless, on top, black, 859 × 572, centred, filled by
// one picture (SplashPicture, usually drawn ahead on a worker), with the
// version and the build date at its lower edge.
class TfmSplash : public QWidget
{
    Q_OBJECT
public:
    explicit TfmSplash(QWidget *parent = nullptr);

    // True once the window has been painted: shown to the user.
    bool painted() const { return m_painted; }

Q_SIGNALS:
    void firstPainted();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_lblVersion = nullptr;
    QLabel *m_lblDateBuild = nullptr;
    bool m_painted = false;
    QImage m_picture;
};
