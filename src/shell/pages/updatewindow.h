#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class UpdateController;

// The update window: the running and the new version, the archive's name and
// size, the transfer statistics and progress, the reason when a download or
// an archive failed, "بروز رسانی" to download, verify, unpack and install,
// "Retry" after a broken download, "خروج" to close. Its steps live in
// UpdateController; the window shows what that reports.
class TfmUpdate : public QDialog
{
    Q_OBJECT
public:
    explicit TfmUpdate(QWidget *parent = nullptr);
    ~TfmUpdate() override;

    // "---------------------": a value not known yet.
    static QString emptyValue();

    UpdateController *controller() const { return m_controller; }
    // Shows `text` below the progress (empty hides it); the window grows to
    // fit it at its width.
    void showStatus(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();

    UpdateController *m_controller;
    QLabel *m_lblOldVer;
    QLabel *m_lblNewVer;
    QLabel *m_lblFileName;
    QLabel *m_lblSize;
    QLineEdit *m_edtStatistic;
    QProgressBar *m_clProgressBar1;
    QLabel *m_lblStatus; // why the last attempt failed
    QPushButton *m_btnUpdate;
    QPushButton *m_btnRetry; // after a failed download: resume it
    QPushButton *m_button1;
    bool m_shown = false;
};

// "Get New Version" on the About page: fetches the newest published version
// off the main thread (the waiting box shows meanwhile); opens the update
// window, modal, when it differs from the running one, else says the running
// version is up to date. An installed package does not update itself: it
// names the new version, says that the package manager installs it and opens
// the download page.
void btnUpdate1Click(QWidget *owner);

// The words for an installed package when `version` is published.
QString packageUpdateMessage(const QString &version);

// "نسخه ای که از آن استفاده می کنید بروز می باشد"
QString upToDateMessage();
