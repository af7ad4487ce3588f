#pragma once

#include <QStyledItemDelegate>

// Draws one game as a card of the grid's card view: the title (187 wide), the
// cover (185 × 174) and a line with the local version, the last version and,
// for states 0 and 1 only, the state's icon on the right.
class CardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QSize cardSize();

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
