#pragma once

#include <QHash>
#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The About page: the logo, the version, a short description of the program
// in Persian, links to the maker's web site (MakerSite of the endpoints), and
// "Back".
class AboutPage : public QWidget
{
    Q_OBJECT
public:
    explicit AboutPage(QWidget *parent = nullptr);

    // Shows "V: " and the running version in lblVersion2.
    void showVersion();

    // The maker's site items: Image1 and Image3 (pictures on the right) open
    // the site's root, Image4 (the logo) "/varnock/", SpeedButton6
    // "/software/" and SpeedButton5 "/ads/" (placing an advertisement).
    // The address a maker-site item opens: the site's host (and any path
    // below which it lives) with `path` and the item's scheme.
    static QUrl makerPage(const QString &path, bool https);
    QUrl linkOf(QWidget *item) const { return m_links.value(item); }

Q_SIGNALS:
    void menuRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addLink(QWidget *item, const QUrl &url);

    QHash<QWidget *, QUrl> m_links;
    QWidget *m_image1 = nullptr;
    QWidget *m_image3 = nullptr;
    QWidget *m_image4 = nullptr;
    QPushButton *m_speedButton5 = nullptr;
    QPushButton *m_speedButton6 = nullptr;
    QLabel *m_lblVersion2 = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_btnUpdate1 = nullptr;
};
