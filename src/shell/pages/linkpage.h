#pragma once

#include <QWidget>

class ActivityIndicator;
class PackLinkGenerator;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QVBoxLayout;
class TfrmLinkDownload;
struct PackLinkRow;

// The pack link generator page (tshGenerateLink): the link of one part of a
// split package becomes the list of all its part links with their sizes. The
// list grows as the server answers; leaving the page or generating again stops
// the generation under way.
class LinkPage : public QWidget
{
    Q_OBJECT
public:
    explicit LinkPage(QWidget *parent = nullptr);
    ~LinkPage() override;

    void Button5Click(); // generate
    void btnLinkCopyClick(); // copy all links
    void Button6Click(); // paste into the link field (the handler of Button3)

    PackLinkGenerator *generator() const { return m_generator; }

    // The message shown for a link that is not http or https.
    static QString notWebLinkMessage();

Q_SIGNALS:
    void backRequested();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void addRow(const PackLinkRow &row);
    // The row frames from the top down.
    QList<TfrmLinkDownload *> rowFrames() const;
    void removeRows();
    void showProgress();
    void showEnd();

    PackLinkGenerator *m_generator = nullptr;
    QLineEdit *m_edtMainLink = nullptr;
    QPushButton *m_btnPaste = nullptr;
    QSpinBox *m_edtCountPack = nullptr;
    QPushButton *m_btnGenerate = nullptr;
    ActivityIndicator *m_activity = nullptr;
    QLabel *m_lblStatus = nullptr;
    QScrollArea *m_sbLinkDownload = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QPushButton *m_btnLinkCopy = nullptr;
    QPushButton *m_btnBack = nullptr;
};
