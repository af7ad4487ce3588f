/*
 * Builds the About page as a card, with the logo, version, Persian description and two site
 * buttons on the left, the maker's picture and host name on the right, and Get New Version and
 * Back below it. Every maker-site item goes through addLink, which records its address in m_links.
 * Buttons open that address on click. Pictures and labels get this page as their event filter, and
 * eventFilter opens the address. makerPage builds each address from the endpoint's maker site.
 */
#include "shell/pages/aboutpage.h"

#include "foundation/endpoints.h"
#include "platform/desktopopen.h"
#include "shell/look/artwork.h"
#include "shell/look/icons.h"
#include "shell/pages/updatewindow.h"
#include "update/clientversion.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextBlockFormat>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// Goes through translate with the AboutPage context, so a translation can replace the whole text;
// each paragraph carries its own right-to-left direction and right alignment.
QString aboutText()
{
    // clang-format miscounts the width of the zero-width non-joiners.
    // clang-format off
    return QCoreApplication::translate("AboutPage",
        "<p dir=\"rtl\" align=\"right\">وارناک پوشه‌های بازی‌های "
        "پلی‌استیشن ۴ و ۵ شما را بررسی می‌کند، شناسه و نسخه هر بازی "
        "را از نام فایل بسته آن به دست می‌آورد و آن را با آخرین وصله "
        "منتشر شده در سایت‌های فهرست وصله‌ها مقایسه می‌کند.</p><p "
        "dir=\"rtl\" align=\"right\">بازی‌های به‌روز، بازی‌هایی که "
        "وصله جدید دارند و بازی‌هایی که پیدا نشدند هر کدام با نشان "
        "خود در فهرست دیده می‌شوند. با کلیک راست روی هر پوشه و انتخاب "
        "«Check Update (Brastel)» می‌توانید همان پوشه را به تنهایی "
        "بررسی کنید.</p>");
    // clang-format on
}

} // namespace

AboutPage::AboutPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tshAbout"));
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("aboutCard"));

    // The logo at its own size (300 × 72), so the text below has room on a
    // short screen.
    auto *logo = new LogoWidget(QSize(300, 72), card);
    logo->setObjectName(QStringLiteral("Image4"));
    m_image4 = logo;
    m_lblVersion2 = new QLabel(card);
    m_lblVersion2->setObjectName(QStringLiteral("lblVersion2"));
    m_lblVersion2->setAlignment(Qt::AlignCenter);
    showVersion();
    auto *text = new QTextBrowser(card);
    text->setObjectName(QStringLiteral("memAbout"));
    text->setReadOnly(true);
    text->setFrameShape(QFrame::NoFrame);
    // The description reads in the window's language and direction.
    QFont bodyFont = text->font();
    // The size is 5 % above the default. The same font sets the line height below and the site
    // buttons' text, so the two match.
    bodyFont.setPointSizeF(bodyFont.pointSizeF() * 1.05);
    text->setFont(bodyFont);
    text->setHtml(aboutText());
    // Lines as high as the UI font's, with air: Persian words would otherwise
    // give every line the Arabic face's tall line, and the text would scroll
    // on a short screen.
    QTextCursor cursor(text->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat lines;
    // FixedHeight makes every line exactly this tall, whatever face a glyph comes from: a line
    // spacing of 20 pixels gives 24-pixel lines.
    lines.setLineHeight(QFontMetrics(bodyFont).lineSpacing() * 1.2, QTextBlockFormat::FixedHeight);
    cursor.mergeBlockFormat(lines);

    m_speedButton6 = new QPushButton(tr("معرفی محصولات"), card);
    m_speedButton6->setObjectName(QStringLiteral("SpeedButton6"));
    m_speedButton5 = new QPushButton(tr("درج آگهی در نرم افزار"), card);
    m_speedButton5->setObjectName(QStringLiteral("SpeedButton5"));
    auto *siteButtons = new QHBoxLayout;
    siteButtons->addStretch(1);
    // After the leading stretch both buttons sit at the end of the row, SpeedButton5 first, each
    // at least 150 pixels wide.
    for (QPushButton *b : {m_speedButton5, m_speedButton6}) {
        b->setFont(bodyFont);
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumWidth(150);
        siteButtons->addWidget(b);
    }

    // The pictures on the right lead to the maker's site: its own picture and
    // its address. The program's logo shows once, at the top.
    auto *image1 = new QLabel(card);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setPixmap(Icons::picture(QStringLiteral("website"), QSize(72, 72)));
    m_image1 = image1;
    // This is the site's root over http. It is shared by both right-hand pictures, and its host is
    // the text of Image3.
    const QUrl site = makerPage(QString(), false);
    auto *image3 = new QLabel(card);
    image3->setObjectName(QStringLiteral("Image3"));
    image3->setProperty("link", true);
    image3->setAlignment(Qt::AlignCenter);
    image3->setText(site.host());
    m_image3 = image3;
    auto *side = new QVBoxLayout;
    side->addSpacing(12);
    side->addWidget(image1, 0, Qt::AlignHCenter);
    side->addSpacing(6);
    side->addWidget(image3, 0, Qt::AlignHCenter);
    side->addStretch(1);

    auto *main = new QVBoxLayout;
    main->addWidget(logo, 0, Qt::AlignHCenter);
    main->addWidget(m_lblVersion2);
    main->addSpacing(4);
    main->addWidget(text, 1);
    main->addLayout(siteButtons);

    auto *cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(24, 20, 24, 20);
    cardLayout->setSpacing(20);
    cardLayout->addLayout(main, 1);
    cardLayout->addLayout(side);

    addLink(m_image1, site);
    addLink(m_image3, site);
    // Only the logo's address uses https; the other four items use http.
    addLink(m_image4, makerPage(QStringLiteral("/varnock/"), true));
    addLink(m_speedButton6, makerPage(QStringLiteral("/software/"), false));
    addLink(m_speedButton5, makerPage(QStringLiteral("/ads/"), false));

    m_back = new QPushButton(tr("Back"), this);
    m_back->setObjectName(QStringLiteral("btnAboutBack"));
    m_back->setMinimumWidth(112);
    connect(m_back, &QPushButton::clicked, this, &AboutPage::menuRequested);
    m_btnUpdate1 = new QPushButton(tr("Get New Version"), this);
    m_btnUpdate1->setObjectName(QStringLiteral("btnUpdate1"));
    m_btnUpdate1->setMinimumWidth(112);
    // The top-level window is passed to btnUpdate1Click, not the page itself.
    connect(m_btnUpdate1, &QPushButton::clicked, this, [this]() { btnUpdate1Click(window()); });
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_btnUpdate1);
    bottom->addStretch(1);
    bottom->addWidget(m_back);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(60, 30, 60, 14);
    layout->addWidget(card, 1);
    layout->addLayout(bottom);
}

// Trailing slashes of the site's own path are chopped before `path` is appended, so no double
// slash appears: a site path /shop// with /ads/ gives /shop/ads/, and an empty `path` gives
// /shop/. Any query or fragment is dropped, and the scheme is replaced by the chosen one.
QUrl AboutPage::makerPage(const QString &path, bool https)
{
    QUrl url(Endpoints::makerSite().trimmed());
    url.setScheme(https ? QStringLiteral("https") : QStringLiteral("http"));
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + (path.isEmpty() ? QStringLiteral("/") : path));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

void AboutPage::addLink(QWidget *item, const QUrl &url)
{
    // Registering a widget again replaces its address here. linkOf gives an empty QUrl for a
    // widget never registered.
    m_links.insert(item, url);
    item->setToolTip(url.toDisplayString());
    // A push button opens the address through its clicked signal, with the address captured by
    // value. Other widgets depend on eventFilter and need the hand cursor to look clickable.
    if (auto *button = qobject_cast<QPushButton *>(item)) {
        connect(button, &QPushButton::clicked, this, [url]() { DesktopOpen::openUrl(url); });
    } else {
        item->setCursor(Qt::PointingHandCursor);
        item->installEventFilter(this);
    }
}

bool AboutPage::eventFilter(QObject *watched, QEvent *event)
{
    // The address opens only on a left-button release still inside the widget, so a press dragged
    // off the item does nothing. Returning true keeps the release from the item. The static cast
    // holds because addLink installs this filter only on widgets.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *widget = static_cast<QWidget *>(watched);
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton
            && widget->rect().contains(mouse->position().toPoint()) && m_links.contains(widget)) {
            DesktopOpen::openUrl(m_links.value(widget));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AboutPage::showVersion()
{
    m_lblVersion2->setText(tr("V: ") + ClientVersion());
}
