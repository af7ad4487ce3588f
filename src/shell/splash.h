#pragma once

#include <QWidget>

class QLabel;

// The splash window: borderless, on top, black, 859 × 572, centred, filled by
// one picture, with the version and the build date at its lower edge.
class TfmSplash : public QWidget
{
    Q_OBJECT
public:
    explicit TfmSplash(QWidget *parent = nullptr);

    QLabel *lblVersion() const { return m_lblVersion; }
    QLabel *lblDateBuild() const { return m_lblDateBuild; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    QLabel *m_lblVersion = nullptr;
    QLabel *m_lblDateBuild = nullptr;
};
