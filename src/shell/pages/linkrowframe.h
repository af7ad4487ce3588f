#pragma once

#include "links/packlinkprobe.h"

#include <QFrame>

class QLineEdit;

// One generated link on the link page (frmLink_<part>): its state icon, its
// part number, the link, its size and a button that copies the link.
class TfrmLinkDownload : public QFrame
{
    Q_OBJECT
public:
    explicit TfrmLinkDownload(const PackLinkRow &row, QWidget *parent = nullptr);

    void btnLinkClick();

    // What the probe of the row met: the size, no answer, or the status the
    // server answered instead of one.
    static QString probeToolTip(const PackLinkRow &row);

private:
    QLineEdit *m_edtLink = nullptr;
};
