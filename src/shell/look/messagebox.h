#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

// Every message box of the program goes through here. Texts in a right-to-left
// script are laid out right to left.
//
// Test hook: with answers scripted (scriptAnswers(true)) no box is shown; the
// call returns the next queued answer, or the first of its buttons when the
// queue is empty, and the text is recorded.
class MessageBox
{
public:
    static QMessageBox::StandardButton show(QWidget *parent, QMessageBox::Icon icon,
                                            const QString &text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                            const QString &title = QString());
    static void information(QWidget *parent, const QString &text);
    static void error(QWidget *parent, const QString &text);

    static void scriptAnswers(bool on);
    static bool answersScripted();
    static void queueAnswer(QMessageBox::StandardButton answer);
    static QStringList shownTexts();
    static void clearShownTexts();
};
