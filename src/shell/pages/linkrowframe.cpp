/*
 * Shows one generated part as a card row. The row holds a status icon with a tooltip explaining
 * the server's answer, the part number, the read-only link, the size text and a button that copies
 * this row's link. All of it is read once from the PackLinkRow given at construction.
 */
#include "shell/pages/linkrowframe.h"

#include "shell/look/icons.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

QString TfrmLinkDownload::probeToolTip(const PackLinkRow &row)
{
    // A known size wins over any status code. After that, status 0 means no answer, 404 and 410
    // mean the part does not exist, and anything else shows its code, so 500 gives "The server
    // answered 500".
    if (row.sizeKnown())
        return tr("The server announced this part's size");
    if (row.status == 0)
        return tr("The server did not answer");
    if (row.status == 404 || row.status == 410)
        return tr("The server answered %1: there is no such part").arg(row.status);
    return tr("The server answered %1").arg(row.status);
}

TfrmLinkDownload::TfrmLinkDownload(const PackLinkRow &row, QWidget *parent)
    : QFrame(parent)
{
    // The part number makes each frame's object name distinct.
    setObjectName(QStringLiteral("frmLink_%1").arg(row.number));

    auto *sbLink = new QToolButton(this);
    sbLink->setObjectName(QStringLiteral("sbLink"));
    sbLink->setAutoRaise(true);
    sbLink->setIconSize(QSize(20, 20));
    sbLink->setIcon(Icons::slot(row.sizeKnown() ? 0 : 2));
    sbLink->setToolTip(probeToolTip(row));

    auto *lblLink = new QLabel(tr("Link Pack (%1)").arg(locale().toString(row.number)), this);
    lblLink->setObjectName(QStringLiteral("lblLink"));
    // The label and size minimum widths are sized for the widest expected texts, so the link
    // fields of all rows line up.
    lblLink->setMinimumWidth(
        lblLink->fontMetrics().horizontalAdvance(QStringLiteral("Link Pack (100)")));

    m_edtLink = new QLineEdit(row.link, this);
    m_edtLink->setObjectName(QStringLiteral("edtLink"));
    m_edtLink->setReadOnly(true);
    // Puts the cursor at the start, so a long link shows its beginning.
    m_edtLink->setCursorPosition(0);

    auto *label1 = new QLabel(tr("   Size File :"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    auto *lblSizeFile = new QLabel(row.sizeText(), this);
    lblSizeFile->setObjectName(QStringLiteral("lblSizeFile"));
    lblSizeFile->setMinimumWidth(
        lblSizeFile->fontMetrics().horizontalAdvance(QStringLiteral("0000.00 MB")));

    auto *btnLink = new QPushButton(this);
    btnLink->setObjectName(QStringLiteral("btnLink"));
    btnLink->setIcon(Icons::slot(34));
    btnLink->setToolTip(tr("Copy this link"));
    btnLink->setFixedWidth(40);
    connect(btnLink, &QPushButton::clicked, this, &TfrmLinkDownload::btnLinkClick);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(6);
    layout->addWidget(sbLink);
    layout->addWidget(lblLink);
    layout->addWidget(m_edtLink, 1);
    layout->addWidget(label1);
    layout->addWidget(lblSizeFile);
    layout->addWidget(btnLink);
}

void TfrmLinkDownload::btnLinkClick()
{
    // Copies only this row's link; the page's copy button copies them all.
    QGuiApplication::clipboard()->setText(m_edtLink->text());
}
