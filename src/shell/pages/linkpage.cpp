/*
 * Turns one split-package part link into a list of part rows, driven by PackLinkGenerator's
 * signals. Generate hands the link and count to the generator. The generator clears the old rows,
 * adds one row per answered part, reports running for the activity indicator, and ends with
 * finished. The page mirrors each signal in its row list, its status label and the copy button.
 * Hiding the page on purpose cancels a generation under way.
 */
#include "shell/pages/linkpage.h"

#include "links/packlinkgenerator.h"
#include "shell/look/activityindicator.h"
#include "shell/look/icons.h"
#include "shell/look/messagebox.h"
#include "shell/pages/linkrowframe.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

LinkPage::LinkPage(QWidget *parent)
    : QWidget(parent)
    , m_generator(new PackLinkGenerator(this))
{
    setObjectName(QStringLiteral("tshGenerateLink"));
    // The rows are cards on the page's background, in either theme.
    setStyleSheet(QStringLiteral(
        "TfrmLinkDownload { background: palette(base); border: 1px solid palette(mid);"
        " border-radius: 6px; }"
        "QWidget#linkRows { background: transparent; }"));

    auto *title = new QLabel(tr("Pack Link Generator"), this);
    title->setObjectName(QStringLiteral("pageTitle"));

    auto *label6 = new QLabel(tr("Link Download : "), this);
    label6->setObjectName(QStringLiteral("Label6"));
    m_edtMainLink = new QLineEdit(this);
    m_edtMainLink->setObjectName(QStringLiteral("edtMainLink"));
    m_edtMainLink->setPlaceholderText(QStringLiteral("https://…/Game_Name_0.pkg"));
    m_edtMainLink->setClearButtonEnabled(true);
    m_btnPaste = new QPushButton(this);
    m_btnPaste->setObjectName(QStringLiteral("Button3"));
    m_btnPaste->setIcon(Icons::slot(18));
    m_btnPaste->setToolTip(tr("Paste the link from the clipboard"));
    m_btnPaste->setFixedWidth(40);
    auto *linkRow = new QHBoxLayout;
    linkRow->addWidget(label6);
    linkRow->addWidget(m_edtMainLink, 1);
    linkRow->addWidget(m_btnPaste);

    auto *label8 = new QLabel(tr("Count Pack:"), this);
    label8->setObjectName(QStringLiteral("Label8"));
    m_edtCountPack = new QSpinBox(this);
    m_edtCountPack->setObjectName(QStringLiteral("edtCountPack"));
    m_edtCountPack->setRange(PackLinks::MinCountPack, PackLinks::MaxCountPack);
    m_edtCountPack->setValue(PackLinks::DefaultCountPack);
    m_edtCountPack->setToolTip(
        tr("The number of links to list when the part sizes cannot be learned"));
    m_edtCountPack->setMinimumWidth(70);
    m_btnGenerate = new QPushButton(tr("تبدیل"), this);
    m_btnGenerate->setObjectName(QStringLiteral("Button5"));
    m_btnGenerate->setIcon(Icons::slot(23));
    m_btnGenerate->setMinimumWidth(112);
    m_btnGenerate->setDefault(true);
    m_activity = new ActivityIndicator(this);
    m_activity->setFixedSize(60, 20);
    m_activity->hide();
    m_lblStatus = new QLabel(this);
    m_lblStatus->setObjectName(QStringLiteral("lblLinkStatus"));
    auto *countRow = new QHBoxLayout;
    countRow->addWidget(label8);
    countRow->addWidget(m_edtCountPack);
    countRow->addSpacing(12);
    countRow->addWidget(m_btnGenerate);
    countRow->addSpacing(12);
    countRow->addWidget(m_activity);
    countRow->addWidget(m_lblStatus, 1);

    // The row container is made without a parent; setWidget below gives the scroll area ownership
    // of it.
    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("linkRows"));
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(4, 4, 4, 4);
    m_rowsLayout->setSpacing(4);
    m_rowsLayout->addStretch(1); // rows go above it, so they stay at the top
    m_sbLinkDownload = new QScrollArea(this);
    m_sbLinkDownload->setObjectName(QStringLiteral("sbLinkDownload"));
    m_sbLinkDownload->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sbLinkDownload->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A resizable widget keeps the rows as wide as the view, so the horizontal bar stays off.
    m_sbLinkDownload->setWidgetResizable(true);
    m_sbLinkDownload->setWidget(m_rows);

    m_btnLinkCopy = new QPushButton(this);
    m_btnLinkCopy->setObjectName(QStringLiteral("btnLinkCopy"));
    m_btnLinkCopy->setIcon(Icons::slot(35));
    m_btnLinkCopy->setIconSize(QSize(32, 32));
    m_btnLinkCopy->setToolTip(tr("Copy all links"));
    m_btnLinkCopy->setFixedWidth(64);
    m_btnLinkCopy->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Copy stays off until the first row arrives and goes off again whenever the rows are cleared.
    m_btnLinkCopy->setEnabled(false);
    auto *listRow = new QHBoxLayout;
    listRow->addWidget(m_sbLinkDownload, 1);
    listRow->addWidget(m_btnLinkCopy);

    m_btnBack = new QPushButton(tr("Back"), this);
    m_btnBack->setObjectName(QStringLiteral("Button4"));
    m_btnBack->setMinimumWidth(112);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_btnBack);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addLayout(linkRow);
    layout->addLayout(countRow);
    layout->addLayout(listRow, 1);
    layout->addLayout(bottom);

    connect(m_btnPaste, &QPushButton::clicked, this, &LinkPage::Button6Click);
    connect(m_btnGenerate, &QPushButton::clicked, this, &LinkPage::Button5Click);
    // Pressing Enter in the link field generates, just like the button.
    connect(m_edtMainLink, &QLineEdit::returnPressed, this, &LinkPage::Button5Click);
    connect(m_btnLinkCopy, &QPushButton::clicked, this, &LinkPage::btnLinkCopyClick);
    connect(m_btnBack, &QPushButton::clicked, this, &LinkPage::backRequested);
    connect(m_generator, &PackLinkGenerator::cleared, this, &LinkPage::removeRows);
    connect(m_generator, &PackLinkGenerator::rowAdded, this, &LinkPage::addRow);
    // m_activity is the context, so the connection ends if the indicator is destroyed first.
    connect(m_generator, &PackLinkGenerator::runningChanged, m_activity, [this](bool running) {
        m_activity->setVisible(running);
        m_activity->setAnimating(running);
    });
    connect(m_generator, &PackLinkGenerator::finished, this, &LinkPage::showEnd);
}

LinkPage::~LinkPage() = default;

QString LinkPage::notWebLinkMessage()
{
    return tr("Only http and https links can be checked.");
}

void LinkPage::Button5Click()
{
    // When generate refuses the link, the stale status text is cleared and an error shows.
    // Otherwise the status at once names the first thing being asked.
    if (!m_generator->generate(m_edtMainLink->text(), m_edtCountPack->value())) {
        m_lblStatus->clear();
        MessageBox::error(window(), notWebLinkMessage());
        return;
    }
    showProgress();
}

void LinkPage::btnLinkCopyClick()
{
    // The text comes from the generator's own list, not from the row widgets.
    QGuiApplication::clipboard()->setText(m_generator->allLinks());
}

void LinkPage::Button6Click()
{
    // The clipboard text replaces the field as it is; it is checked only on generate.
    m_edtMainLink->setText(QGuiApplication::clipboard()->text());
}

QList<TfrmLinkDownload *> LinkPage::rowFrames() const
{
    QList<TfrmLinkDownload *> frames;
    // The trailing stretch item has no widget, so its null cast is skipped and only row frames are
    // returned.
    for (int i = 0; i < m_rowsLayout->count(); ++i) {
        if (auto *frame = qobject_cast<TfrmLinkDownload *>(m_rowsLayout->itemAt(i)->widget()))
            frames << frame;
    }
    return frames;
}

void LinkPage::addRow(const PackLinkRow &row)
{
    auto *frame = new TfrmLinkDownload(row, m_rows);
    // Inserting at count() - 1 puts each row just above the stretch, so rows keep arrival order:
    // with two rows and the stretch, count is 3 and the new row goes to index 2. The deferred
    // scroll uses the frame as context, so it is dropped if the frame is deleted first.
    m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, frame);
    m_btnLinkCopy->setEnabled(true);
    // Each added row moves the status on to the part now being asked.
    showProgress();
    // Keep the newest row in sight once the layout has placed it.
    QTimer::singleShot(0, frame, [this, frame]() { m_sbLinkDownload->ensureWidgetVisible(frame); });
}

void LinkPage::removeRows()
{
    // Deleting a frame also takes it out of the layout; the stretch item stays for the next rows.
    for (TfrmLinkDownload *frame : rowFrames())
        delete frame;
    m_btnLinkCopy->setEnabled(false);
}

void LinkPage::showProgress()
{
    // A negative CountLink means the link's own size is still being asked. Otherwise it is the
    // part now asked: 3 shows "Asking the server for part 3 …" in the locale's digits.
    const int next = m_generator->CountLink();
    m_lblStatus->setText(next < 0
                             ? tr("Asking the server for the link's size …")
                             : tr("Asking the server for part %1 …").arg(locale().toString(next)));
}

void LinkPage::showEnd()
{
    // %Ln picks the plural form for the count, and zero rows gets its own message.
    const int rows = int(m_generator->rows().size());
    m_lblStatus->setText(rows == 0 ? tr("The server announced no size for this link.")
                                   : tr("%Ln link(s)", nullptr, rows));
}

void LinkPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Leaving the page stops the generation; a minimised window does not.
    if (!event->spontaneous() && m_generator->isRunning()) {
        m_generator->cancel();
        m_lblStatus->setText(tr("Stopped"));
    }
}
