#pragma once

#include <QFrame>
#include <QPixmap>
#include <QPointer>

class AdRotation;

// TfrmAdvertising: a rotating banner of one placement. The picture fills the
// frame inside its 2-pixel border, centred and scaled with its proportions
// kept; the advertisement's hint is the tooltip; a click on a banner with a
// web link reports the click and opens the link.
class TfrmAdvertising : public QFrame
{
    Q_OBJECT
public:
    explicit TfrmAdvertising(QWidget *parent = nullptr);

    AdRotation *rotation() const { return m_rotation; }
    void ShowAd(const QString &AdType, int Secend);

    // The games page banner: its height follows the window's width.
    void setHeightFollowsWindow(bool on);
    // At most `full`; when the layout gives it less height, it narrows too,
    // so the frame stays the picture's shape.
    void setFullSize(const QSize &full);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onAdChanged();
    void followWindowWidth();

    AdRotation *m_rotation;
    QPixmap m_scaled; // the picture in the device pixels it covers
    qint64 m_scaledFrom = 0; // cacheKey() of the picture m_scaled was made from
    bool m_followWindow = false;
    QSize m_fullSize;
    QPointer<QWidget> m_watchedWindow;
};
