/*
 * Routes every message box through one static call that either shows a modal QMessageBox with
 * translated button texts or, with answers scripted, records the text and returns a prepared
 * answer without showing anything. The scripted flag, the answer queue and the list of shown texts
 * are file-level globals shared by all calls. A test switches scripting on first, then queues
 * answers in the order the boxes will be asked.
 */
#include "shell/look/messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QQueue>

namespace {
// Set only by scriptAnswers(); switching it either way also empties the answer queue.
bool g_scripted = false;
QQueue<QMessageBox::StandardButton> g_answers;
// Kept across scriptAnswers() calls; only clearShownTexts() empties it.
QStringList g_shown;

// The lowest-valued flag wins: Yes|No gives Yes (0x4000 before 0x10000), and Ok|Cancel gives Ok.
QMessageBox::StandardButton firstButton(QMessageBox::StandardButtons buttons)
{
    for (int bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        if (buttons & bit)
            return static_cast<QMessageBox::StandardButton>(bit);
    }
    return QMessageBox::NoButton;
}
} // namespace

QMessageBox::StandardButton MessageBox::show(QWidget *parent, QMessageBox::Icon icon,
                                             const QString &text,
                                             QMessageBox::StandardButtons buttons,
                                             const QString &title)
{
    if (g_scripted) {
        g_shown << text;
        return g_answers.isEmpty() ? firstButton(buttons) : g_answers.dequeue();
    }
    QMessageBox box(icon, title.isEmpty() ? QStringLiteral("Varnock") : title, text, buttons,
                    parent);
    // The buttons speak the window's language, not the platform's.
    const struct
    {
        QMessageBox::StandardButton button;
        const char *text;
    } kButtonTexts[] = {
        {QMessageBox::Ok, QT_TRANSLATE_NOOP("MessageBox", "OK")},
        {QMessageBox::Cancel, QT_TRANSLATE_NOOP("MessageBox", "Cancel")},
        {QMessageBox::Yes, QT_TRANSLATE_NOOP("MessageBox", "Yes")},
        {QMessageBox::No, QT_TRANSLATE_NOOP("MessageBox", "No")},
    };
    for (const auto &b : kButtonTexts) {
        // button() is null for a standard button the box does not carry, so only the buttons
        // present are renamed.
        if (QAbstractButton *button = box.button(b.button))
            button->setText(QCoreApplication::translate("MessageBox", b.text));
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageBox::information(QWidget *parent, const QString &text)
{
    show(parent, QMessageBox::Information, text);
}

void MessageBox::error(QWidget *parent, const QString &text)
{
    show(parent, QMessageBox::Critical, text);
}

void MessageBox::scriptAnswers(bool on)
{
    g_scripted = on;
    g_answers.clear();
}

bool MessageBox::answersScripted()
{
    return g_scripted;
}

void MessageBox::queueAnswer(QMessageBox::StandardButton answer)
{
    g_answers.enqueue(answer);
}

QStringList MessageBox::shownTexts()
{
    return g_shown;
}

void MessageBox::clearShownTexts()
{
    g_shown.clear();
}
