/*
 * Shows one table row beside the game list: a cover, a wrapping title and a grid of title ID and
 * region. Each showRow call looks the fields up by name in the given row; a null table clears the
 * title, shows the empty value text for title ID and region and an empty cover.
 */
#include "shell/games/gamesidepanel.h"

#include "foundation/gamefields.h"
#include "foundation/table.h"
#include "shell/games/gamefacts.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// The cover's side: the panel stays narrow enough to sit beside the whole
// table in the first window, in Persian too.
constexpr int kCover = 150;
} // namespace

GameSidePanel::GameSidePanel(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("leftPanel"));
    // 170 is the 150 cover plus the 10-pixel margins on each side; fitSidePanel adds this minimum
    // when deciding whether the panel fits.
    setMinimumWidth(170);
    m_cover = new QLabel(this);
    m_cover->setObjectName(QStringLiteral("imgCover"));
    m_cover->setAlignment(Qt::AlignCenter);
    m_cover->setMinimumSize(kCover, kCover);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lblGameTitle"));
    // A catalogue title is text, never markup that could show local files.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_code = GameFacts::valueLabel("lblListCode", this);
    m_region = GameFacts::valueLabel("lblListRegion", this);
    auto *facts = new QGridLayout;
    facts->addWidget(GameFacts::captionLabel(tr("Title ID:"), this), 0, 0);
    facts->addWidget(m_code, 0, 1);
    facts->addWidget(GameFacts::captionLabel(tr("Region :"), this), 1, 0);
    facts->addWidget(m_region, 1, 1);
    // Column 1 takes the spare width, so the captions keep their natural width.
    facts->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(m_cover);
    layout->addWidget(m_title);
    layout->addLayout(facts);
    // The stretch keeps the content at the top of a tall panel.
    layout->addStretch(1);
}

void GameSidePanel::showRow(const Table *table, int row)
{
    if (!table) {
        m_title->clear();
        m_code->setText(GameFacts::emptyValueText());
        m_region->setText(GameFacts::emptyValueText());
        GameFacts::showCover(m_cover, QByteArray(), kCover);
        return;
    }
    auto value
        = [&](const QString &field) { return table->valueAt(row, table->fieldIndex(field)); };
    m_title->setText(value(GameField::title).toString());
    m_code->setText(value(GameField::code).toString());
    m_region->setText(value(GameField::region).toString());
    GameFacts::showCover(m_cover, value(GameField::image).toByteArray(), kCover);
}
