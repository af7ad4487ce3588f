#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// A run's progress in the games page's toolbar: a busy bar while work is under
// way and the counter text ("Checked 12 of 40 titles").
class RunProgress : public QWidget
{
    Q_OBJECT
public:
    explicit RunProgress(QWidget *parent = nullptr);

    void setBarVisible(bool visible);
    void setMaximum(int maximum);
    void setPosition(int position);
    void setText(const QString &text); // elided when the line is short, whole in the tooltip
    QString text() const;

Q_SIGNALS:
    void textChanged();

private:
    QProgressBar *m_pbCountThread = nullptr;
    QLabel *m_pnlCountThread = nullptr;
};
