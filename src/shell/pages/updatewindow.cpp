/*
 * Builds the update dialog and the About page's version check. TfmUpdate lays out two groups of
 * value labels, a statistics line, a progress bar of 1000 steps, a hidden status line and three
 * buttons. It then wires the buttons to its UpdateController and the controller's signals back to
 * those widgets, so the dialog only shows what the controller reports, and the controller starts
 * from the first showEvent. btnUpdate1Click fetches the newest version and stores it in
 * LastVersion(). Depending on the controller's route, it then either answers with a message or
 * opens a new, self-deleting, application-modal TfmUpdate.
 */
#include "shell/pages/updatewindow.h"

#include "foundation/apppath.h"
#include "platform/desktopopen.h"
#include "shell/look/messagebox.h"
#include "shell/pages/aboutpage.h"
#include "shell/pages/waiting.h"
#include "update/clientversion.h"
#include "update/updatecontroller.h"
#include "update/versionfetch.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Makes a selectable label that shows the placeholder until a value arrives; with leftToRight, as
// for the file name and size, the text keeps left-to-right order and sits against the right edge,
// whatever the dialog's direction.
QLabel *valueLabel(const char *name, bool leftToRight)
{
    auto *label = new QLabel(TfmUpdate::emptyValue());
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (leftToRight) {
        label->setLayoutDirection(Qt::LeftToRight);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return label;
}

// Makes a titled box whose form has one row per pair, in the order given; adding a row reparents
// the label to the box, so the box owns them.
QGroupBox *group(const char *name, const QString &title,
                 std::initializer_list<std::pair<QString, QLabel *>> rows)
{
    auto *box = new QGroupBox(title);
    box->setObjectName(QLatin1String(name));
    auto *form = new QFormLayout(box);
    form->setLabelAlignment(Qt::AlignLeft);
    for (const auto &[caption, value] : rows)
        form->addRow(caption, value);
    return box;
}

// Keeps a value label from going blank: an empty value from the controller shows the placeholder
// instead.
QString orEmpty(const QString &text)
{
    return text.isEmpty() ? TfmUpdate::emptyValue() : text;
}

} // namespace

QString TfmUpdate::emptyValue()
{
    return QStringLiteral("---------------------");
}

QString packageUpdateMessage(const QString &version)
{
    // The version is wrapped in the Unicode left-to-right isolate marks U+2066 and U+2069, so a
    // number such as 2.1.0 keeps its order inside the right-to-left sentence.
    return QCoreApplication::translate(
               "TfmUpdate",
               "نسخه %1 منتشر شده است. این برنامه با مدیر بسته های سیستم نصب شده است و نسخه "
               "جدید هم با همان نصب می شود. صفحه دریافت نسخه جدید باز می شود.")
        .arg(QStringLiteral("\u2066%1\u2069").arg(version));
}

QString upToDateMessage()
{
    return QCoreApplication::translate("TfmUpdate",
                                       "نسخه ای که از آن استفاده می کنید بروز می باشد");
}

TfmUpdate::TfmUpdate(QWidget *parent)
    : QDialog(parent)
    , m_controller(new UpdateController(this))
    , m_lblOldVer(valueLabel("lblOldVer", false))
    , m_lblNewVer(valueLabel("lblNewVer", false))
    , m_lblFileName(valueLabel("lblFileName", true))
    , m_lblSize(valueLabel("lblSize", true))
    , m_edtStatistic(new QLineEdit)
    , m_clProgressBar1(new QProgressBar)
    , m_lblStatus(new QLabel)
    , m_btnUpdate(new QPushButton(tr("بروز رسانی")))
    , m_btnRetry(new QPushButton(tr("تلاش دوباره")))
    , m_button1(new QPushButton(tr("خروج")))
{
    setObjectName(QStringLiteral("fmUpdate"));
    setWindowTitle(tr("بروز رسانی"));
    setMinimumWidth(660);

    m_edtStatistic->setObjectName(QStringLiteral("edtStatistic"));
    m_edtStatistic->setReadOnly(true);
    m_edtStatistic->setLayoutDirection(Qt::LeftToRight);
    m_clProgressBar1->setObjectName(QStringLiteral("clProgressBar1"));
    // A thousand steps give a finer bar than a hundred; progressChanged below scales the bytes to
    // this range.
    m_clProgressBar1->setRange(0, 1000);
    m_clProgressBar1->setValue(0);
    m_clProgressBar1->setTextVisible(true);
    m_btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
    // Stays disabled until the controller emits updateEnabledChanged(true).
    m_btnUpdate->setEnabled(false);
    m_btnUpdate->setMinimumWidth(112);
    m_button1->setObjectName(QStringLiteral("Button1"));
    m_button1->setMinimumWidth(112);
    m_btnRetry->setObjectName(QStringLiteral("btnRetry"));
    m_btnRetry->setMinimumWidth(112);
    // Stays hidden until the controller emits retryOffered(true).
    m_btnRetry->setVisible(false);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    m_lblStatus->setWordWrap(true);
    // Stays hidden until showStatus gets a non-empty text.
    m_lblStatus->setVisible(false);
    m_lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lblStatus->setStyleSheet(QStringLiteral("color: #b3261e;"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_btnUpdate);
    buttons->addWidget(m_btnRetry);
    buttons->addWidget(m_button1);
    buttons->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group("grpVersion", tr("نسخه بروز رسانی"),
                            {{tr("نسخه جاری :"), m_lblOldVer}, {tr("نسخه جدید :"), m_lblNewVer}}));
    layout->addWidget(group("grpFile", tr("اطلاعات فایل"),
                            {{tr("نام فایل :"), m_lblFileName}, {tr("حجم فایل :"), m_lblSize}}));
    layout->addWidget(m_edtStatistic);
    layout->addWidget(m_clProgressBar1);
    layout->addWidget(m_lblStatus);
    layout->addLayout(buttons);

    UpdateController *c = m_controller;
    connect(m_btnUpdate, &QPushButton::clicked, c, &UpdateController::btnUpdateClick);
    connect(m_btnRetry, &QPushButton::clicked, c, &UpdateController::retryDownload);
    connect(m_button1, &QPushButton::clicked, this, &QDialog::close);
    connect(c, &UpdateController::retryOffered, m_btnRetry, &QPushButton::setVisible);
    connect(c, &UpdateController::statusShown, this, &TfmUpdate::showStatus);
    connect(c, &UpdateController::updateEnabledChanged, m_btnUpdate, &QPushButton::setEnabled);
    connect(c, &UpdateController::versionsShown, this,
            [this](const QString &current, const QString &newest) {
                m_lblOldVer->setText(orEmpty(current));
                m_lblNewVer->setText(orEmpty(newest));
            });
    connect(c, &UpdateController::fileInfoShown, this,
            [this](const QString &name, const QString &size) {
                m_lblFileName->setText(orEmpty(name));
                m_lblSize->setText(orEmpty(size));
            });
    connect(c, &UpdateController::statisticChanged, m_edtStatistic, [this](const QString &text) {
        m_edtStatistic->setText(text);
        m_edtStatistic->setCursorPosition(0); // the line reads from its start
    });
    connect(c, &UpdateController::progressChanged, this, [this](qint64 received, qint64 total) {
        // received * 1000 is computed in qint64 before dividing, so large files do not overflow;
        // for example 30 MB of 120 MB gives 250, a quarter of the bar. A zero or unknown total
        // leaves the bar at 0 rather than dividing by zero.
        m_clProgressBar1->setValue(total > 0 ? int(received * 1000 / total) : 0);
    });
    // Direct: the steps go on once the box is closed.
    connect(
        c, &UpdateController::message, this,
        [this](const QString &text) { MessageBox::information(this, text); }, Qt::DirectConnection);
    connect(
        c, &UpdateController::systemMessage, this,
        [this](const QString &text, const QString &caption) {
            // Only the exact caption "Error" gets the critical icon and the Error title; any other
            // caption, including an empty one, shows as an information box titled Message.
            MessageBox::show(this,
                             caption == QLatin1String("Error") ? QMessageBox::Critical
                                                               : QMessageBox::Information,
                             text, QMessageBox::Ok,
                             caption == QLatin1String("Error") ? tr("Error") : tr("Message"));
        },
        Qt::DirectConnection);
}

TfmUpdate::~TfmUpdate() = default;

void TfmUpdate::showStatus(const QString &text)
{
    m_lblStatus->setText(text);
    // An empty text hides the line, and the minimum height is recomputed without it, so the window
    // may then be made shorter again.
    m_lblStatus->setVisible(!text.isEmpty());
    fitHeight();
}

void TfmUpdate::fitHeight()
{
    // A wrapped status takes more lines the narrower the window: the window
    // is at least as tall as its rows need at its present width.
    QLayout *rows = layout();
    // Activating first makes the layout take in the new label text and visibility before its
    // height is asked for.
    rows->activate();
    // A word-wrapped label makes the layout report height-for-width, so the height is measured at
    // the present width; otherwise the plain minimum height is used.
    const int needed = rows->hasHeightForWidth() ? rows->totalHeightForWidth(width())
                                                 : rows->totalMinimumSize().height();
    setMinimumHeight(needed);
    // The window only grows here: one already taller than needed keeps its height.
    if (height() < needed)
        resize(width(), needed);
}

void TfmUpdate::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Narrowing the window rewraps the status text, so the needed height is measured again on
    // every resize.
    fitHeight();
}

void TfmUpdate::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The controller's start runs on the first show only; hiding the dialog and showing it again
    // does not restart it.
    if (m_shown)
        return;
    m_shown = true;
    m_controller->FormShow();
}

void btnUpdate1Click(QWidget *owner)
{
    // Shared by every call: while a fetch is under way, further clicks return at once, so only one
    // fetch and one waiting box are active.
    static bool fetching = false;
    if (fetching)
        return;
    fetching = true;
    ShowWaiting(true);
    QPointer<QWidget> guard(owner);
    FetchLastClientVersion(owner, [guard](const TVersion &newest) {
        // Cleared before the owner check, so a destroyed owner does not block later clicks; the
        // fetched version is stored and the waiting box closed in either case.
        fetching = false;
        LastVersion() = newest;
        ShowWaiting(false);
        // The owner was destroyed during the fetch, so there is no parent for a message or window.
        if (!guard)
            return;
        // Only an exact match with the running version counts as up to date; any other value,
        // older or newer, goes on to the route check.
        if (newest.version == ClientVersion()) {
            MessageBox::information(guard, upToDateMessage());
            return;
        }
        switch (UpdateController::route()) {
        case UpdateController::Route::PackageManager:
            // The package manager owns the program's files: it installs the
            // new version, and the download page says how.
            DesktopOpen::openUrl(AboutPage::makerPage(QStringLiteral("/varnock/"), true));
            MessageBox::information(guard, packageUpdateMessage(newest.version));
            return;
        case UpdateController::Route::ReadOnlyFolder:
            MessageBox::information(guard, UpdateController::readOnlyFolderMessage());
            return;
        case UpdateController::Route::SelfUpdate:
        case UpdateController::Route::SelfUpdateElevated:
            break;
        }
        // Parented to the owner, deleted when it closes, and modal to the whole application, so
        // the rest of the program waits on it.
        auto *window = new TfmUpdate(guard);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowModality(Qt::ApplicationModal);
        // The elevation note is set before show, so it is visible from the window's first
        // appearance.
        if (UpdateController::route() == UpdateController::Route::SelfUpdateElevated)
            window->showStatus(UpdateController::elevationNote());
        window->show();
    });
}
