#include "shell/games/gameinfoview.h"

#include "foundation/filesize.h"
#include "foundation/gamefields.h"
#include "foundation/gamestate.h"
#include "foundation/table.h"
#include "shell/games/gamefacts.h"
#include "shell/look/activityindicator.h"
#include "shell/look/icons.h"
#include "shell/look/plaintooltip.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int kMinCover = 72;
constexpr int kMaxCover = 240;
constexpr int kMinState = 40;
constexpr int kMaxState = 96;
// Rows as tall as the UI font's line, whatever the script: a Persian word
// in a row would otherwise give it the taller line of the Persian face, and
// a short screen fewer rows.
class UiLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(qMin(size.height(), QFontMetrics(option.font).height() + 2));
        return size;
    }
};

} // namespace

GameInfoView::GameInfoView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tshGameInfo"));

    m_cover = new QLabel;
    m_cover->setObjectName(QStringLiteral("imgGameInfoCover"));
    m_cover->setAlignment(Qt::AlignCenter);
    // Up to 240 px square, smaller where the window is short (a laptop at
    // 150 %): the page never scrolls for its picture.
    m_cover->setFixedSize(kMinCover, kMinCover);
    m_cover->installEventFilter(this);

    auto *infoPanel = new QFrame;
    infoPanel->setObjectName(QStringLiteral("infoPanel"));
    // The state area, under the cover: at most one of the three is visible,
    // each filling it; the pictures scale with it like the cover.
    auto *stateArea = new QWidget;
    stateArea->setMinimumSize(kMinState, kMinState);
    stateArea->setMaximumWidth(kMaxState);
    m_imgIsUpdate = new QLabel(stateArea);
    m_imgIsUpdate->setObjectName(QStringLiteral("imgIsUpdate"));
    m_imgIsUpdate->setProperty("picture", QStringLiteral("uptodate"));
    m_imgIsUpdate->setToolTip(gameStateMeaning(GameState::Update));
    m_imgIsExpired = new QLabel(stateArea);
    m_imgIsExpired->setObjectName(QStringLiteral("imgIsExpired"));
    m_imgIsExpired->setProperty("picture", QStringLiteral("expired"));
    m_imgIsExpired->setToolTip(gameStateMeaning(GameState::NoUpdate));
    m_aiGameInfo = new ActivityIndicator(stateArea);
    m_aiGameInfo->setObjectName(QStringLiteral("aiGameInfo"));
    auto *stateLayout = new QGridLayout(stateArea);
    for (QWidget *w :
         {static_cast<QWidget *>(m_imgIsUpdate), static_cast<QWidget *>(m_imgIsExpired),
          static_cast<QWidget *>(m_aiGameInfo)}) {
        stateLayout->addWidget(w, 0, 0);
        w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        w->hide();
    }
    stateLayout->setContentsMargins(0, 0, 0, 0);
    for (QLabel *picture : {m_imgIsUpdate, m_imgIsExpired})
        picture->installEventFilter(this);
    m_imgIsUpdate->setAlignment(Qt::AlignCenter);
    m_imgIsExpired->setAlignment(Qt::AlignCenter);

    m_lblTitleID = GameFacts::valueLabel("lblTitleID", infoPanel);
    m_lblRegion = GameFacts::valueLabel("lblRegion", infoPanel);
    m_lblLocalVersion = GameFacts::valueLabel("lblLocalVersion", infoPanel);
    m_lblLastVersion = GameFacts::valueLabel("lblLastVersion", infoPanel);
    m_lblLocalPath = GameFacts::valueLabel("lblLocalPath", infoPanel);
    m_lblLocalPath->setWordWrap(true);
    m_sbOpenPathGame = new QToolButton(infoPanel);
    m_sbOpenPathGame->setObjectName(QStringLiteral("sbOpenPathGame"));
    m_sbOpenPathGame->setIcon(Icons::slot(16));
    m_sbOpenPathGame->setIconSize(QSize(20, 20));
    m_sbOpenPathGame->setCursor(Qt::PointingHandCursor);
    connect(m_sbOpenPathGame, &QToolButton::clicked, this, &GameInfoView::openFolderRequested);

    // Two facts a line, the location on a line of its own: the file list
    // below keeps room for its rows on a short screen.
    auto *rows = new QGridLayout;
    rows->setHorizontalSpacing(12);
    rows->setVerticalSpacing(0);
    auto addFact = [&](const QString &caption, QLabel *value, int row, int column) {
        rows->addWidget(GameFacts::captionLabel(caption, infoPanel), row, column,
                        Qt::AlignLeading | Qt::AlignVCenter);
        rows->addWidget(value, row, column + 1, Qt::AlignLeading | Qt::AlignVCenter);
    };
    addFact(tr("Title ID:"), m_lblTitleID, 0, 0);
    addFact(tr("Region :"), m_lblRegion, 0, 2);
    addFact(tr("Local Version :"), m_lblLocalVersion, 1, 0);
    addFact(tr("Last Version :"), m_lblLastVersion, 1, 2);
    addFact(tr("Local Path :"), m_lblLocalPath, 2, 0);
    rows->removeWidget(m_lblLocalPath);
    auto *location = new QHBoxLayout;
    location->setSpacing(4);
    location->addWidget(m_sbOpenPathGame, 0, Qt::AlignTop);
    location->addWidget(m_lblLocalPath, 1);
    rows->addLayout(location, 2, 1, 1, 3);
    rows->setColumnStretch(1, 1);
    rows->setColumnStretch(3, 1);

    m_title = new QLabel(infoPanel);
    m_title->setObjectName(QStringLiteral("lblGameInfoTitle"));
    m_title->setWordWrap(true);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    m_title->setFont(titleFont);
    m_state = new QLabel(infoPanel);
    m_state->setObjectName(QStringLiteral("lblGameState"));
    m_state->setWordWrap(true);
    m_state->setAlignment(Qt::AlignTrailing | Qt::AlignTop);

    // A long title or path wraps where there is room; on a short screen each
    // keeps one line rather than making the page scroll.
    for (QLabel *wrapped : {m_title, m_state, m_lblLocalPath})
        wrapped->setMinimumHeight(wrapped->fontMetrics().lineSpacing());

    m_files = new QTreeWidget(infoPanel);
    m_files->setObjectName(QStringLiteral("twPackageFiles"));
    m_files->setRootIsDecorated(false);
    m_files->setHeaderLabels({tr("File"), tr("Kind"), tr("Version"), tr("Size"), tr("Findings")});
    // The name takes what the other columns leave, so the findings stay in
    // view; a name too long for it loses its middle, where package names of
    // one title agree, so that no two rows read the same.
    m_files->header()->setStretchLastSection(false);
    m_files->header()->setMinimumSectionSize(24);
    m_files->header()->setSectionResizeMode(QHeaderView::Fixed);
    m_files->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_files->setTextElideMode(Qt::ElideMiddle);
    m_files->setUniformRowHeights(true);
    m_files->setItemDelegate(new UiLineDelegate(m_files));
    // The captions' row likewise (the theme's padding is 14 px).
    QFont captionFont = m_files->header()->font();
    captionFont.setBold(true);
    m_files->header()->setMaximumHeight(QFontMetrics(captionFont).height() + 18);
    m_files->hide();

    // The cover and the state's picture beside the title and the facts; the
    // title's files below, the whole width, so that their names show whole.
    auto *facts = new QVBoxLayout;
    facts->setSpacing(2);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(m_title, 3);
    heading->addWidget(m_state, 2);
    facts->addLayout(heading);
    facts->addLayout(rows);
    facts->addStretch(1);
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(m_cover, 0);
    top->addWidget(stateArea, 0);
    top->addLayout(facts, 1);

    auto *infoLayout = new QVBoxLayout(infoPanel);
    infoLayout->setContentsMargins(12, 6, 12, 6);
    infoLayout->setSpacing(4);
    infoLayout->addLayout(top, 0);
    infoLayout->addWidget(m_files, 1);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(infoPanel);
}

void GameInfoView::showFacts(const Table *table)
{
    auto text = [&](const QString &field) { return table ? table->text(field) : QString(); };
    // The "Title ID:" row shows the title ID (code), as its caption says.
    m_lblTitleID->setText(text(GameField::code));
    m_lblRegion->setText(text(GameField::region));
    m_lblLocalVersion->setText(text(GameField::localVersion));
    m_lblLastVersion->setText(table ? shownLastPatch(text(GameField::state).toInt(),
                                                     text(GameField::lastPatch),
                                                     table->boolean(GameField::found))
                                    : QString());
    m_localPath = text(GameField::path);
    m_lblLocalPath->setText(m_localPath);
    m_lblLocalPath->setToolTip(plainToolTip(text(GameField::path)));
    m_sbOpenPathGame->setToolTip(plainToolTip(text(GameField::path)));
}

void GameInfoView::showState(const QString &title, const GameState *state)
{
    m_imgIsUpdate->setVisible(state && *state == GameState::Update);
    m_imgIsExpired->setVisible(state && *state == GameState::NoUpdate);
    m_aiGameInfo->setVisible(state && *state == GameState::Refresh);
    m_aiGameInfo->setAnimating(state && *state == GameState::Refresh);
    m_title->setText(title);
    // A Latin title in a Persian window still starts at the window's start.
    m_title->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter
                          | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
    m_state->setText(state ? gameStateMeaning(*state) : QString());
}

void GameInfoView::showCover(const QByteArray &bytes)
{
    m_coverBytes = bytes;
    GameFacts::showCover(m_cover, bytes, coverSide());
}

int GameInfoView::coverSide() const
{
    return qBound(kMinCover, qMin(m_cover->width(), m_cover->height()), kMaxCover);
}

void GameInfoView::resizeEvent(QResizeEvent *event)
{
    // The cover takes a share of the page's height, so the file list keeps
    // the rest on a short screen.
    const int side = qBound(kMinCover, height() / 3, kMaxCover);
    m_cover->setFixedSize(side, side);
    QWidget::resizeEvent(event);
}

bool GameInfoView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == m_cover) {
            GameFacts::showCover(m_cover, m_coverBytes, coverSide());
        } else if (auto *picture = qobject_cast<QLabel *>(watched)) {
            const int side = qMin(kMaxState, qMin(picture->width(), picture->height()));
            picture->setPixmap(
                Icons::picture(picture->property("picture").toString(), QSize(side, side)));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GameInfoView::showFiles(const QVector<PackageFile> &files)
{
    static const char *const kKinds[] = {
        QT_TRANSLATE_NOOP("GameInfoView", "game"), QT_TRANSLATE_NOOP("GameInfoView", "patch"),
        QT_TRANSLATE_NOOP("GameInfoView", "dlc"),  QT_TRANSLATE_NOOP("GameInfoView", "other"),
        QT_TRANSLATE_NOOP("GameInfoView", "part"),
    };
    static const char *const kFindings[] = {
        QT_TRANSLATE_NOOP("GameInfoView", "duplicate"),
        QT_TRANSLATE_NOOP("GameInfoView", "superseded"),
        QT_TRANSLATE_NOOP("GameInfoView", "no game"),
        QT_TRANSLATE_NOOP("GameInfoView", "incomplete"),
        QT_TRANSLATE_NOOP("GameInfoView", "unreadable"),
    };
    m_files->clear();
    for (const PackageFile &f : files) {
        QStringList findings;
        for (int bit = 0; bit < 5; ++bit) {
            if (f.findings & (1 << bit))
                findings << tr(kFindings[bit]);
        }
        auto *item = new QTreeWidgetItem({QFileInfo(f.path).fileName(), tr(kKinds[int(f.kind)]),
                                          f.version.isEmpty() ? QString(QChar(0x2014)) : f.version,
                                          DataSizeText(f.bytes, locale()),
                                          findings.join(QStringLiteral(", "))});
        item->setToolTip(0, plainToolTip(f.path));
        m_files->addTopLevelItem(item);
    }
    m_files->setVisible(!files.isEmpty());
    // Every column but the name as wide as its bold caption or its widest
    // cell, whichever is wider.
    QFont bold = m_files->header()->font();
    bold.setBold(true);
    const QFontMetrics captions(bold);
    for (int column = 1; column < m_files->columnCount(); ++column) {
        int width = captions.horizontalAdvance(m_files->headerItem()->text(column)) + 24;
        for (int row = 0; row < m_files->topLevelItemCount(); ++row) {
            width = qMax(
                width,
                m_files->fontMetrics().horizontalAdvance(m_files->topLevelItem(row)->text(column))
                    + 16);
        }
        m_files->header()->resizeSection(column, width);
    }

    // A title whose files lie in several folders names each, the row's first.
    QStringList folders;
    if (!m_localPath.isEmpty())
        folders << QDir::toNativeSeparators(QDir::cleanPath(m_localPath));
    for (const PackageFile &f : files) {
        const QString folder = QDir::toNativeSeparators(QFileInfo(f.path).absolutePath());
        if (!folders.contains(folder))
            folders << folder;
    }
    if (folders.size() > 1) {
        m_lblLocalPath->setText(folders.join(QLatin1Char('\n')));
        m_lblLocalPath->setToolTip(plainToolTip(folders.join(QLatin1Char('\n'))));
    }
}

QString GameInfoView::localPath() const
{
    return m_localPath;
}
