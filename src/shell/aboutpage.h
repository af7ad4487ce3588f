#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The About page: the logo, the version, a short description of the program
// in Persian, and "Back".
class AboutPage : public QWidget
{
    Q_OBJECT
public:
    explicit AboutPage(QWidget *parent = nullptr);

    // "V: " and the running version.
    QLabel *lblVersion2() const { return m_lblVersion2; }
    void showVersion();

    QPushButton *btnBack() const { return m_back; }
    QPushButton *btnUpdate1() const { return m_btnUpdate1; }

Q_SIGNALS:
    void menuRequested();

private:
    QLabel *m_lblVersion2 = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_btnUpdate1 = nullptr;
};
