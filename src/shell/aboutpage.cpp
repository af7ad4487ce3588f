/*
 * Builds the About page. A card holds the logo, a version label that showVersion fills and a
 * read-only right-to-left Persian rich text. Below the card, a row holds "Get New Version" on the
 * left and "Back" on the right. Back is re-emitted as menuRequested, and Get New Version calls
 * btnUpdate1Click with the top-level window. showVersion can be called again later to refresh the
 * label.
 */
#include "shell/aboutpage.h"

#include "shell/artwork.h"
#include "shell/updatewindow.h"
#include "update/clientversion.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

QString aboutText()
{
    // Each paragraph carries dir="rtl" and align="right" itself. The adjacent literals are joined
    // by the compiler, so the word spaces live inside the pieces.
    return QStringLiteral(
        "<p dir=\"rtl\" align=\"right\">وارناک پوشه‌های بازی‌های پلی‌استیشن "
        "۴ "
        "و "
        "۵ "
        "شما "
        "را "
        "بررسی "
        "می‌کند، شناسه و نسخه هر بازی "
        "را از نام فایل بسته آن به دست می‌آورد و آن را با "
        "آخرین "
        "وصله "
        "منتشر "
        "شده "
        "در سایت‌های "
        "فهرست وصله‌ها مقایسه می‌کند.</p>"
        "<p dir=\"rtl\" align=\"right\">بازی‌های به‌روز، بازی‌هایی که "
        "وصله "
        "جدید "
        "دارند "
        "و "
        "بازی‌هایی "
        "که "
        "پیدا نشدند هر کدام با "
        "نشان خود در فهرست دیده می‌شوند. با کلیک راست روی "
        "هر "
        "پوشه "
        "و "
        "انتخاب "
        "«Check Update "
        "(Brastel)» می‌توانید همان پوشه را به تنهایی بررسی "
        "کنید.</p>");
}

} // namespace

AboutPage::AboutPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tshAbout"));
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("aboutCard"));

    auto *logo = new LogoWidget(QSize(360, 86), card);
    m_lblVersion2 = new QLabel(card);
    m_lblVersion2->setObjectName(QStringLiteral("lblVersion2"));
    m_lblVersion2->setAlignment(Qt::AlignCenter);
    // This has to come after the label is created, because showVersion writes to m_lblVersion2.
    showVersion();
    auto *text = new QTextBrowser(card);
    text->setObjectName(QStringLiteral("memAbout"));
    text->setReadOnly(true);
    text->setLayoutDirection(Qt::RightToLeft);
    text->setFrameShape(QFrame::NoFrame);
    QFont persian = text->font();
    // The families are tried in order for Persian glyphs, and the size is scaled by 1.2: 10 pt
    // becomes 12 pt.
    persian.setFamilies({QStringLiteral("Noto Sans Arabic"), QStringLiteral("Noto Naskh Arabic"),
                         QStringLiteral("Noto Sans")});
    persian.setPointSizeF(persian.pointSizeF() * 1.2);
    text->setFont(persian);
    // Blocks without their own alignment also align right.
    text->document()->setDefaultTextOption(QTextOption(Qt::AlignRight));
    text->setHtml(aboutText());

    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(24, 20, 24, 20);
    cardLayout->addWidget(logo, 0, Qt::AlignHCenter);
    cardLayout->addWidget(m_lblVersion2);
    cardLayout->addSpacing(8);
    // Stretch 1 gives the text all the spare height of the card.
    cardLayout->addWidget(text, 1);

    m_back = new QPushButton(QStringLiteral("Back"), this);
    m_back->setObjectName(QStringLiteral("btnAboutBack"));
    m_back->setMinimumWidth(112);
    connect(m_back, &QPushButton::clicked, this, &AboutPage::menuRequested);
    m_btnUpdate1 = new QPushButton(QStringLiteral("Get New Version"), this);
    m_btnUpdate1->setObjectName(QStringLiteral("btnUpdate1"));
    m_btnUpdate1->setMinimumWidth(112);
    // window() is the top-level widget, which is not always the page's parent.
    connect(m_btnUpdate1, &QPushButton::clicked, this, [this]() { btnUpdate1Click(window()); });
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_btnUpdate1);
    // The stretch pushes the two buttons to opposite ends of the row.
    bottom->addStretch(1);
    bottom->addWidget(m_back);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(60, 30, 60, 14);
    layout->addWidget(card, 1);
    layout->addLayout(bottom);
}

void AboutPage::showVersion()
{
    // A running version "1.4.2" shows as "V: 1.4.2".
    m_lblVersion2->setText(QStringLiteral("V: ") + ClientVersion());
}
