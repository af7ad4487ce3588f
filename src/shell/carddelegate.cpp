/*
 * Paints one game row as a fixed-size card: a rounded frame coloured by selection, a bold title,
 * the cover or a placeholder, and a line with the versions and, for two states, a state icon.
 * Every value comes from the same row of the index's model through the `cell` lambda, using
 * GameTableModel's column and role constants, so the delegate works whichever column it is given.
 * The layout runs top to bottom on a running `top`. cardSize adds up the same constants, so
 * sizeHint matches what paint draws.
 */
#include "shell/carddelegate.h"

#include "foundation/gamestate.h"

#include "shell/gamemodel.h"
#include "shell/icons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kTitleWidth = 187;
constexpr int kTitleHeight = 38;
constexpr int kCoverWidth = 185;
constexpr int kCoverHeight = 174;
constexpr int kLineHeight = 24;
constexpr int kPadding = 6;
} // namespace

QSize CardDelegate::cardSize()
{
    // 187 + 2 × 6 = 199 wide; 38 + 174 + 24 + 4 × 6 = 260 high, with one padding above the title,
    // one between each pair of parts and one below the line.
    return QSize(kTitleWidth + 2 * kPadding,
                 kTitleHeight + kCoverHeight + kLineHeight + 4 * kPadding);
}

QSize CardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return cardSize();
}

void CardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    const QAbstractItemModel *model = index.model();
    // Reads another column of the same row, since the view may hand any column's index to the
    // delegate.
    auto cell = [&](int column, int role = Qt::DisplayRole) {
        return model->index(index.row(), column).data(role);
    };

    // Everything up to restore() changes the pen, font and render hints, so the painter goes back
    // to the view unchanged.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = option.palette;
    // The 2.5 inset puts the 1-px outline on pixel centres and leaves a gap between neighbouring
    // cards.
    const QRectF card = QRectF(option.rect).adjusted(2.5, 2.5, -2.5, -2.5);
    const bool selected = option.state & QStyle::State_Selected;
    QPainterPath shape;
    shape.addRoundedRect(card, 8, 8);
    painter->fillPath(shape, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    painter->setPen(QPen(selected ? pal.color(QPalette::Link) : pal.color(QPalette::Mid), 1));
    painter->drawPath(shape);

    const int left = option.rect.left() + kPadding;
    int top = option.rect.top() + kPadding;
    const QColor textColor
        = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);

    // Title: bold, up to two lines, elided.
    QFont titleFont = option.font;
    titleFont.setBold(true);
    painter->setFont(titleFont);
    painter->setPen(textColor);
    const QRect titleRect(left, top, kTitleWidth, kTitleHeight);
    const QFontMetrics fm(titleFont);
    QString title = cell(GameTableModel::ColTitle).toString();
    // 2 × 187 − 8 = 366 px is what two wrapped lines can roughly hold. A longer title is elided to
    // that width as one line, then wrapped into the 38-px-high box.
    if (fm.horizontalAdvance(title) > 2 * kTitleWidth - 8)
        title = fm.elidedText(title, Qt::ElideRight, 2 * kTitleWidth - 8);
    painter->drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, title);
    top += kTitleHeight + kPadding;

    // Cover, centred; a quiet placeholder while it decodes or when there is none.
    const QRect coverRect(left + (kTitleWidth - kCoverWidth) / 2, top, kCoverWidth, kCoverHeight);
    const QPixmap cover = cell(GameTableModel::ColCode, GameTableModel::CoverRole).value<QPixmap>();
    if (!cover.isNull()) {
        // The logical size divides out the pixmap's device pixel ratio. The cover is centred at
        // that size, not scaled to the box.
        const QSizeF logical = cover.deviceIndependentSize();
        const QRectF target(coverRect.left() + (coverRect.width() - logical.width()) / 2,
                            coverRect.top() + (coverRect.height() - logical.height()) / 2,
                            logical.width(), logical.height());
        painter->drawPixmap(target, cover, QRectF(cover.rect()));
    } else {
        QPainterPath placeholder;
        placeholder.addRoundedRect(QRectF(coverRect).adjusted(8, 8, -8, -8), 6, 6);
        painter->fillPath(placeholder, pal.color(QPalette::AlternateBase));
        // The 24 × 24 icon is shifted by half its size from the box's centre, so it sits centred.
        Icons::slot(8).paint(painter, coverRect.center().x() - 12, coverRect.center().y() - 12, 24,
                             24);
    }
    top += kCoverHeight + kPadding;

    // Local version, last version, state icon (states 0 and 1 only).
    QFont lineFont = option.font;
    painter->setFont(lineFont);
    painter->setPen(textColor);
    const QRect line(left, top, kTitleWidth, kLineHeight);
    const QString local = cell(GameTableModel::ColLocalVersion).toString();
    const QString last = cell(GameTableModel::ColLastPatch).toString();
    // For example, "1.02" and "1.05" give "1.02  →  1.05"; with no last patch only the local
    // version shows.
    const QString versions = last.isEmpty() ? local : local + QStringLiteral("  →  ") + last;
    // The right inset of 22 keeps the text clear of the 16-px icon drawn at right() − 18.
    painter->drawText(line.adjusted(2, 0, -22, 0), Qt::AlignLeft | Qt::AlignVCenter, versions);
    const int state = cell(GameTableModel::ColCode, GameTableModel::StateRole).toInt();
    // Only Update and NoUpdate get an icon; (24 − 16) / 2 = 4 centres it vertically in the line.
    if (state == toInt(GameState::Update) || state == toInt(GameState::NoUpdate))
        Icons::forState(state).paint(painter, line.right() - 18,
                                     line.top() + (kLineHeight - 16) / 2, 16, 16);
    painter->restore();
}
