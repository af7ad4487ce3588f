#pragma once

#include <QTimer>
#include <QWidget>

// A row of dots that light up one after the other while animating
// (the Game Info page's aiGameInfo).
class ActivityIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit ActivityIndicator(QWidget *parent = nullptr);

    bool isAnimating() const { return m_timer.isActive(); }
    void setAnimating(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};
