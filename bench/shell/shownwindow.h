#pragma once

#include <QShowEvent>
#include <QTextStream>
#include <QWidget>

// The window of the start-up baselines: says "shown" on stdout when it is
// shown, the line bench_shell waits for.
class ShownWindow : public QWidget
{
protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        QTextStream(stdout) << "shown" << Qt::endl;
    }
};
