/*
 * Builds one horizontal row for a generated pack link, holding a state button, a part label, a
 * read-only link field, the size text and a copy button. The constructor reads every value from
 * the PackLinkRow once, and nothing here updates the widgets afterwards. The copy button's clicked
 * signal runs btnLinkClick, which puts the link field's text on the system clipboard.
 */
#include "shell/linkrowframe.h"

#include "shell/icons.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

TfrmLinkDownload::TfrmLinkDownload(const PackLinkRow &row, QWidget *parent)
    : QFrame(parent)
{
    // The part number goes into the object name, so rows with different numbers get different
    // names: part 3 gives "frmLink_3".
    setObjectName(QStringLiteral("frmLink_%1").arg(row.number));

    m_sbLink = new QToolButton(this);
    m_sbLink->setObjectName(QStringLiteral("sbLink"));
    m_sbLink->setAutoRaise(true);
    m_sbLink->setIconSize(QSize(20, 20));
    // Icons::slot maps slot 0 to state0.svg and slot 2 to state2.svg. The tooltip below follows
    // the same sizeKnown() test.
    m_sbLink->setIcon(Icons::slot(row.sizeKnown() ? 0 : 2));
    m_sbLink->setToolTip(row.sizeKnown() ? QStringLiteral("The server announced this part's size")
                                         : QStringLiteral("The server could not be asked"));

    m_lblLink = new QLabel(QStringLiteral("Link Pack (%1)").arg(row.number), this);
    m_lblLink->setObjectName(QStringLiteral("lblLink"));
    // The minimum width is measured on a three-digit part number, so labels up to that length keep
    // one width and the link fields line up across rows.
    m_lblLink->setMinimumWidth(
        m_lblLink->fontMetrics().horizontalAdvance(QStringLiteral("Link Pack (100)")));

    m_edtLink = new QLineEdit(row.link, this);
    m_edtLink->setObjectName(QStringLiteral("edtLink"));
    m_edtLink->setReadOnly(true);
    // Moving the cursor to the start makes a long link show its beginning rather than its end.
    m_edtLink->setCursorPosition(0);

    auto *label1 = new QLabel(QStringLiteral("   Size File :"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    m_lblSizeFile = new QLabel(row.sizeText(), this);
    m_lblSizeFile->setObjectName(QStringLiteral("lblSizeFile"));
    m_lblSizeFile->setMinimumWidth(
        m_lblSizeFile->fontMetrics().horizontalAdvance(QStringLiteral("0000.00 MB")));

    m_btnLink = new QPushButton(this);
    m_btnLink->setObjectName(QStringLiteral("btnLink"));
    m_btnLink->setIcon(Icons::slot(34));
    m_btnLink->setToolTip(QStringLiteral("Copy this link"));
    m_btnLink->setFixedWidth(40);
    connect(m_btnLink, &QPushButton::clicked, this, &TfrmLinkDownload::btnLinkClick);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(6);
    layout->addWidget(m_sbLink);
    layout->addWidget(m_lblLink);
    // Stretch factor 1 gives the link field all the spare width. The other widgets keep their own
    // size.
    layout->addWidget(m_edtLink, 1);
    layout->addWidget(label1);
    layout->addWidget(m_lblSizeFile);
    layout->addWidget(m_btnLink);
}

void TfrmLinkDownload::btnLinkClick()
{
    // The field is read-only, so its text is still the row's link.
    QGuiApplication::clipboard()->setText(m_edtLink->text());
}
