#pragma once

#include <QStyledItemDelegate>

// Draws one game as a card of the grid's card view: the title (187 wide, two
// lines at most, elided, the whole title as tooltip), the cover (185 × 174;
// without one, a quiet picture with the title ID) and a line with the local
// version, the last version and the state's icon on the right (every state has
// one, so a title that could not be checked is told apart at a glance). The card with the keyboard
// focus has a ring.
class CardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The card's size for the font the view uses.
    static QSize cardSize(const QFont &font);
    // The title as the card shows it: up to two lines of `width`, the second
    // elided when the title needs more.
    static QStringList titleLines(const QString &title, const QFont &font, int width);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
};
