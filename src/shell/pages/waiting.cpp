/*
 * Keeps one waiting box that the program, not the user, shows and hides. The constructor records
 * each new box in g_instance, a guarded pointer that becomes null when the box is destroyed, and
 * instance() returns it. ShowWaiting uses that box when it exists and otherwise makes a temporary
 * one that it deletes on hiding. While visible, the box ignores Escape and close requests from the
 * window system.
 */
#include "shell/pages/waiting.h"

#include "shell/look/icons.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>

namespace {
// Guarded pointer: it becomes null on its own when the box is deleted, so instance() never returns
// a dangling box.
QPointer<TfmWaiting> g_instance;
}

TfmWaiting::TfmWaiting(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fmWaiting"));
    setWindowTitle(QStringLiteral("Varnock"));
    setLayoutDirection(Qt::RightToLeft);
    setFixedSize(440, 120);

    m_picture = new QLabel(this);
    m_picture->setFixedSize(72, 72);
    m_picture->setAlignment(Qt::AlignCenter);

    m_lblText = new QLabel(this);
    m_lblText->setObjectName(QStringLiteral("lblText"));
    m_lblText->setAlignment(Qt::AlignCenter);
    m_lblText->setWordWrap(true);
    QFont font = m_lblText->font();
    font.setPointSizeF(font.pointSizeF() * 1.35);
    m_lblText->setFont(font);

    // In a right-to-left layout the first widget sits on the right.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);
    layout->addWidget(m_picture);
    layout->addWidget(m_lblText, 1);

    // Puts in the default text, so the label is never empty.
    setText(QString());
    g_instance = this;
}

TfmWaiting::~TfmWaiting() = default;

TfmWaiting *TfmWaiting::instance()
{
    return g_instance;
}

QString TfmWaiting::defaultText()
{
    return tr("در حال اتصال به سرور .....");
}

QString TfmWaiting::text() const
{
    return m_lblText->text();
}

void TfmWaiting::setText(const QString &text)
{
    m_lblText->setText(text.isEmpty() ? defaultText() : text);
}

void TfmWaiting::showEvent(QShowEvent *event)
{
    // The picture is loaded once, on the first show, and kept after that.
    if (m_picture->pixmap().isNull())
        m_picture->setPixmap(Icons::picture(QStringLiteral("waiting"), QSize(64, 64)));
    QDialog::showEvent(event);
}

void TfmWaiting::closeEvent(QCloseEvent *event)
{
    // Only the program closes the box (ShowWaiting); the user cannot.
    if (isVisible() && event->spontaneous()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfmWaiting::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        return; // a dialog would close on Escape
    QDialog::keyPressEvent(event);
}

void ShowWaiting(bool show, const QString &text)
{
    // Where start-up made no box, one is made for the showing and deleted when
    // it is hidden, so nothing outlives the application.
    static TfmWaiting *madeHere = nullptr;
    TfmWaiting *box = TfmWaiting::instance();
    if (!box) {
        // Hiding when no box exists does nothing and creates none.
        if (!show)
            return;
        box = madeHere = new TfmWaiting;
    }
    if (!show) {
        box->hide();
        // Only a box made here is deleted; a box made at start-up is kept for the next call.
        if (box == madeHere) {
            delete madeHere;
            madeHere = nullptr;
        }
        return;
    }
    box->setText(text);
    // Centres on the primary screen's available area, which leaves out task bars; without a
    // primary screen the box stays where it was.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        box->move(area.center() - QPoint(box->width() / 2, box->height() / 2));
    }
    box->show();
    box->raise();
    box->repaint();
}
