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

    // The card's size for the font the view uses, with a cover of full height
    // or of `coverHeight`.
    static QSize cardSize(const QFont &font, int coverHeight = kFullCoverHeight);
    static constexpr int kFullCoverHeight = 174;
    // The height a card leaves for its cover: the full 174 px where the view
    // has room, less where one row of cards would not show whole (a short
    // window); the cover is scaled into it.
    void setCoverHeight(int height) { m_coverHeight = height; }
    int coverHeight() const { return m_coverHeight; }
    // The cover height that lets a card of `font` fit `height` whole, at least 72.
    static int coverHeightFor(const QFont &font, int height);
    // The title as the card shows it: up to two lines of `width`, the second
    // elided when the title needs more.
    static QStringList titleLines(const QString &title, const QFont &font, int width);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    int m_coverHeight = kFullCoverHeight;
};
