/*
 * Paints a game row as a card whose cover height the view can set. cardSize and coverHeightFor
 * work out the card's size from the view's font, and paint uses m_coverHeight for the cover box.
 * paint draws the frame with a state accent strip and focus ring, then the title lines from
 * titleLines, then the scaled cover or a frame with the title ID, then a version line with the
 * state icon and a finding icon. That line is mirrored in right-to-left windows. helpEvent shows
 * the title and its finding note as an escaped tooltip.
 */
#include "shell/games/carddelegate.h"

#include "foundation/gamestate.h"

#include "shell/games/gamemodel.h"
#include "shell/look/icons.h"
#include "shell/look/theme.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>

namespace {
constexpr int kTitleWidth = 187;
constexpr int kCoverWidth = 185;
constexpr int kMinCoverHeight = 72;
constexpr int kPadding = 6;
constexpr qreal kAccentHeight = 4;

// A bold copy of the view's font, used both to measure and to paint, so the two agree.
QFont titleFontOf(const QFont &font)
{
    QFont title = font;
    title.setBold(true);
    return title;
}

int titleHeight(const QFont &font)
{
    // Always two line spacings, so even a one-line title keeps the same height and the covers line
    // up.
    return 2 * QFontMetrics(titleFontOf(font)).lineSpacing();
}

int lineHeight(const QFont &font)
{
    // At least 24 px; a font 20 px high gives 26.
    return qMax(24, QFontMetrics(font).height() + 6);
}

// No cover: a calm frame with the title ID, so the card does not look as if
// it were still loading.
void paintMissingCover(QPainter *painter, const QRect &rect, const QString &code,
                       const QPalette &pal, const QFont &font)
{
    QPainterPath frame;
    // The 8.5 inset puts the 1-px dashed pen on pixel centres, 8 px inside the cover box.
    frame.addRoundedRect(QRectF(rect).adjusted(8.5, 8.5, -8.5, -8.5), 6, 6);
    painter->fillPath(frame, pal.color(QPalette::AlternateBase));
    painter->setPen(QPen(pal.color(QPalette::Mid), 1, Qt::DashLine));
    painter->drawPath(frame);
    QFont codeFont = font;
    codeFont.setPointSizeF(font.pointSizeF() * 1.15);
    codeFont.setLetterSpacing(QFont::PercentageSpacing, 108);
    painter->setFont(codeFont);
    painter->setPen(pal.color(QPalette::PlaceholderText));
    painter->drawText(rect, Qt::AlignCenter, code);
}

} // namespace

QSize CardDelegate::cardSize(const QFont &font, int coverHeight)
{
    // Width is 187 + 12 = 199. For example, a line spacing of 16 and a font height of 14 give 32 +
    // 174 + 24 + 24 = 254 high at full cover.
    return QSize(kTitleWidth + 2 * kPadding,
                 titleHeight(font) + coverHeight + lineHeight(font) + 4 * kPadding);
}

int CardDelegate::coverHeightFor(const QFont &font, int height)
{
    // The card's height with no cover, which is everything but the cover.
    const int rest = cardSize(font, 0).height();
    // With rest 80: a height of 200 gives 120, 400 is held to 174, and 100 would give 20, which is
    // raised to 72, so the card is then taller than `height`.
    return qBound(kMinCoverHeight, height - rest, int(kFullCoverHeight));
}

QSize CardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The hint follows option.font, so a font change changes the card's height.
    return cardSize(option.font, m_coverHeight);
}

QStringList CardDelegate::titleLines(const QString &title, const QFont &font, int width)
{
    // An empty title gives no lines.
    if (title.isEmpty())
        return {};
    QTextLayout layout(title, titleFontOf(font));
    QTextOption wrap(Qt::AlignHCenter);
    // A word wider than `width` is broken inside the word rather than run past the edge.
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    layout.beginLayout();
    QStringList lines;
    // The first line is taken as laid out. When the layout makes a second line, the whole
    // remainder from that line's start is taken instead of just that line, elided to `width`, and
    // the loop stops. So the result never has more than two lines.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // The rest of the title on the second line, elided when it does not fit.
            const QString rest = title.mid(line.textStart()).simplified();
            lines << QFontMetrics(titleFontOf(font)).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << title.mid(line.textStart(), line.textLength()).trimmed();
    }
    // Each beginLayout needs a matching endLayout.
    layout.endLayout();
    return lines;
}

void CardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    const QAbstractItemModel *model = index.model();
    auto cell = [&](int column, int role = Qt::DisplayRole) {
        return model->index(index.row(), column).data(role);
    };

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = option.palette;
    const QRectF card = QRectF(option.rect).adjusted(2.5, 2.5, -2.5, -2.5);
    const bool selected = option.state & QStyle::State_Selected;
    // Needs the widget to really have focus, so the ring goes away when the view loses focus even
    // though the item still carries State_HasFocus.
    const bool focused
        = (option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus();
    QPainterPath shape;
    shape.addRoundedRect(card, 8, 8);
    painter->fillPath(shape, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    // The state's accent along the top edge; the icon below says the same in a shape.
    const int state = cell(GameTableModel::ColCode, GameTableModel::StateRole).toInt();
    // An invalid colour from Theme::stateAccent means that state gets no strip.
    if (const QColor accent = Theme::stateAccent(state); accent.isValid()) {
        painter->save();
        // Clipping to the rounded shape makes the 4-px strip follow the card's top corners.
        painter->setClipPath(shape);
        painter->fillRect(QRectF(card.left(), card.top(), card.width(), kAccentHeight), accent);
        painter->restore();
    }
    // Focus gives a 2.5-px ring in the Link colour; otherwise a 1-px outline, Link when selected
    // and Mid when not.
    if (focused) {
        painter->setPen(QPen(pal.color(QPalette::Link), 2.5));
        painter->drawPath(shape);
    } else {
        painter->setPen(QPen(selected ? pal.color(QPalette::Link) : pal.color(QPalette::Mid), 1));
        painter->drawPath(shape);
    }

    const int left = option.rect.left() + kPadding;
    int top = option.rect.top() + kPadding;
    const QColor textColor
        = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);

    // Title: bold, two lines at most, the second elided.
    const QFont titleFont = titleFontOf(option.font);
    painter->setFont(titleFont);
    painter->setPen(textColor);
    const QStringList lines
        = titleLines(cell(GameTableModel::ColTitle).toString(), option.font, kTitleWidth);
    const int spacing = QFontMetrics(titleFont).lineSpacing();
    // The lines are centred in the two-line box: with a spacing of 16, one line starts 8 px down,
    // two start at 0, and none leaves the box empty.
    const int titleTop = top + (titleHeight(option.font) - int(lines.size()) * spacing) / 2;
    for (int i = 0; i < lines.size(); ++i)
        painter->drawText(QRect(left, titleTop + i * spacing, kTitleWidth, spacing),
                          Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, lines.at(i));
    // Moves down by the full two-line height whatever the line count, so every card's cover starts
    // at the same place.
    top += titleHeight(option.font) + kPadding;

    // Cover, centred, scaled down into a shorter card.
    const int coverWidth = kCoverWidth * m_coverHeight / kFullCoverHeight;
    const QRect coverRect(left + (kTitleWidth - coverWidth) / 2, top, coverWidth, m_coverHeight);
    const QPixmap cover = cell(GameTableModel::ColCode, GameTableModel::CoverRole).value<QPixmap>();
    if (!cover.isNull()) {
        // The pixmap's logical size is fitted into the box with its aspect kept, bounded by its
        // own size so it is only shrunk, never enlarged. expandedTo(1, 1) keeps the bound from
        // being empty. A 185 × 174 cover in a 92 × 87 box becomes 92 × 86.5.
        const QSizeF logical
            = cover.deviceIndependentSize().scaled(QSizeF(coverRect.size())
                                                       .expandedTo(QSizeF(1, 1))
                                                       .boundedTo(cover.deviceIndependentSize()),
                                                   Qt::KeepAspectRatio);
        const QRectF target(coverRect.left() + (coverRect.width() - logical.width()) / 2,
                            coverRect.top() + (coverRect.height() - logical.height()) / 2,
                            logical.width(), logical.height());
        painter->drawPixmap(target, cover, QRectF(cover.rect()));
    } else {
        // The missing-cover frame shows the row's ColCode value.
        paintMissingCover(painter, coverRect, cell(GameTableModel::ColCode).toString(), pal,
                          option.font);
    }
    top += m_coverHeight + kPadding;

    // Local version, last version and the state's icon, for every state.
    painter->setFont(option.font);
    painter->setPen(textColor);
    const int height = lineHeight(option.font);
    const QRect line(left, top, kTitleWidth, height);
    const QString local = cell(GameTableModel::ColLocalVersion).toString();
    const QString last = cell(GameTableModel::ColLastPatch).toString();
    // Read from the window's start: in a right-to-left window the versions
    // stand at the right, the arrow points left and the icons sit at the left.
    const bool rightToLeft = option.direction == Qt::RightToLeft;
    const QString arrow = rightToLeft ? QStringLiteral("  \u2190  ") : QStringLiteral("  \u2192  ");
    // In a right-to-left window the Unicode right-to-left isolate and pop directional isolate
    // marks wrap the versions, so they read right to left as one group.
    const QString versions = last.isEmpty() ? local
        : rightToLeft ? QStringLiteral("\u2067") + local + arrow + last + QStringLiteral("\u2069")
                      : local + arrow + last;
    // A package finding of the title (its only copy unreadable or incomplete)
    // beside the state: the state is the catalogue's, the finding the disk's.
    const bool finding = cell(GameTableModel::ColCode, GameTableModel::FindingsRole).toInt() != 0;
    // Room kept for the icons: 22 px for the state icon alone, 42 when the finding icon stands
    // beside it (20 px each).
    const int icons = finding ? 42 : 22;
    // AlignAbsolute makes Left and Right mean the physical sides, because the code picks the side
    // itself from rightToLeft.
    painter->drawText(rightToLeft ? line.adjusted(icons, 0, -2, 0) : line.adjusted(2, 0, -icons, 0),
                      Qt::AlignAbsolute | Qt::AlignVCenter
                          | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft),
                      versions);
    const int iconTop = line.top() + (height - 16) / 2;
    // The state icon sits 2 px in from the window's start edge (16 px + 2 from the right in LTR);
    // the finding icon sits 20 px further in.
    Icons::forState(state).paint(painter, rightToLeft ? line.left() + 2 : line.right() - 18,
                                 iconTop, 16, 16);
    if (finding)
        Icons::slot(Icons::findingSlot)
            .paint(painter, rightToLeft ? line.left() + 22 : line.right() - 38, iconTop, 16, 16);
    painter->restore();
}

bool CardDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                             const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Events other than tooltips, and invalid indexes, go to the base class.
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // The title is read from the row's ColTitle cell, whichever column is under the pointer.
    const QModelIndex titleIndex = index.model()->index(index.row(), GameTableModel::ColTitle);
    QString title = titleIndex.data().toString();
    const QString note
        = GameTableModel::findingNote(titleIndex.data(GameTableModel::FindingsRole).toInt());
    if (!note.isEmpty())
        title += QLatin1Char('\n') + note;
    // With neither a title nor a note, any tooltip is hidden and the event is taken, so the base
    // class does not show one of its own.
    if (title.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    // Titles come from outside: shown as plain text, whatever they hold.
    QToolTip::showText(
        event->globalPos(),
        QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(title.toHtmlEscaped()),
        view->viewport(), option.rect);
    return true;
}
