#pragma once

#include <QObject>

class QShortcut;
class TfmMain;

// The main window's keyboard paths between pages: Backspace and Alt+Left go
// back (Game Info to the game list, any other page to the menu; the settings
// page as its Cancel does), Esc closes the settings page without saving, and
// Return on a focused menu tile opens it, as Space does.
class PageKeys : public QObject
{
    Q_OBJECT
public:
    explicit PageKeys(TfmMain *window);

    void back();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onPageChanged();

    TfmMain *m_window;
    QShortcut *m_escape;
};
