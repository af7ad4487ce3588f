#pragma once

#include "links/packlinkprobe.h"

#include <QFrame>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// One generated link on the link page (frmLink_<part>): its state icon, its
// part number, the link, its size and a button that copies the link.
class TfrmLinkDownload : public QFrame
{
    Q_OBJECT
public:
    explicit TfrmLinkDownload(const PackLinkRow &row, QWidget *parent = nullptr);

    void btnLinkClick();

    QToolButton *sbLink() const { return m_sbLink; }
    QLabel *lblLink() const { return m_lblLink; }
    QLineEdit *edtLink() const { return m_edtLink; }
    QLabel *lblSizeFile() const { return m_lblSizeFile; }
    QPushButton *btnLink() const { return m_btnLink; }

private:
    QToolButton *m_sbLink = nullptr;
    QLabel *m_lblLink = nullptr;
    QLineEdit *m_edtLink = nullptr;
    QLabel *m_lblSizeFile = nullptr;
    QPushButton *m_btnLink = nullptr;
};
