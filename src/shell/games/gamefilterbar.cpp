/*
 * Builds the toolbar above the game list. The filter combo box is filled from a fixed table of
 * entries, and each entry's filter value is stored as its item data, which filterValue reads back
 * by index. The search field and the export button share one container, and the table/cards check
 * box comes last. This file connects no signals; the widgets are reached through the class's
 * accessors.
 */
#include "shell/games/gamefilterbar.h"

#include "foundation/gamestate.h"
#include "shell/look/icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

namespace {

// text is a translatable source string for tr(), value becomes the item data, and icon is an
// Icons::slot index, or -1 for no picture.
struct FilterItem
{
    const char *text;
    int value;
    int icon;
};
// The entries' order is the combo's order, so index 0 is "All" with value -1. The noop context
// "GameFilterBar" must match the class so that tr() in the constructor finds the translations.
const FilterItem kFilterItems[] = {
    {QT_TRANSLATE_NOOP("GameFilterBar", "All"), -1, -1},
    {QT_TRANSLATE_NOOP("GameFilterBar", "Is Update"), toInt(GameState::Update), 0},
    {QT_TRANSLATE_NOOP("GameFilterBar", "No Update"), toInt(GameState::NoUpdate), 1},
    {QT_TRANSLATE_NOOP("GameFilterBar", "Not Found"), toInt(GameState::NotFound), 4},
    {QT_TRANSLATE_NOOP("GameFilterBar", "Error"), toInt(GameState::Warning), 2},
    {QT_TRANSLATE_NOOP("GameFilterBar", "With findings"), GameFilterBar::kWithFindings, -1},
};

} // namespace

GameFilterBar::GameFilterBar(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("topBar"));
    auto *filterLabel = new QLabel(tr("Filter :  "), this);
    m_cmbFilter = new QComboBox(this);
    m_cmbFilter->setObjectName(QStringLiteral("cmbFilter"));
    m_cmbFilter->setMinimumWidth(140);
    // Items without a picture keep its room blank, so every text starts at
    // the same place.
    QPixmap blank(m_cmbFilter->iconSize());
    blank.fill(Qt::transparent);
    for (const FilterItem &item : kFilterItems)
        m_cmbFilter->addItem(item.icon < 0 ? QIcon(blank) : Icons::slot(item.icon), tr(item.text),
                             item.value);

    // The search field and the export button sit in one widget, so they share the stretch factor
    // that the outer layout gives it.
    auto *search = new QWidget(this);
    m_edtSearch = new QLineEdit(search);
    m_edtSearch->setObjectName(QStringLiteral("edtSearch"));
    m_edtSearch->setPlaceholderText(tr("Search title or title ID"));
    m_edtSearch->setToolTip(tr("Search title or title ID (Ctrl+F); Esc clears"));
    m_edtSearch->setClearButtonEnabled(true);
    m_edtSearch->setMinimumWidth(140);
    m_btnExport = new QPushButton(tr("Export…"), search);
    m_btnExport->setObjectName(QStringLiteral("btnExport"));
    m_btnExport->setToolTip(tr("Save the games shown to a CSV file"));
    auto *searchLayout = new QHBoxLayout(search);
    // The 6 px right margin keeps the export button apart from the Game List check box that
    // follows.
    searchLayout->setContentsMargins(0, 0, 6, 0);
    searchLayout->setSpacing(6);
    searchLayout->addWidget(m_edtSearch, 1);
    searchLayout->addWidget(m_btnExport);

    m_chGridView = new QCheckBox(tr("Game List"), this);
    m_chGridView->setObjectName(QStringLiteral("chGridView"));
    // Checked by default, so the table view is the starting choice.
    m_chGridView->setChecked(true);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 5, 8, 5);
    layout->addWidget(filterLabel);
    layout->addWidget(m_cmbFilter);
    // This stretch and the search's factor of 3 push the search and export toward the check box,
    // leaving the filter at the leading end.
    layout->addStretch(1);
    layout->addWidget(search, 3);
    layout->addWidget(m_chGridView);
}

int GameFilterBar::filterValue(int index) const
{
    // An index outside the combo gives an invalid QVariant, which reads as 0.
    return m_cmbFilter->itemData(index).toInt();
}
