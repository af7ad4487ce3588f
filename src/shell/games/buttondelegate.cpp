/*
 * Draws a cell as a push button over the row's normal background, taking the style from the cell's
 * widget or, without one, from the application. Only the hover state is passed on to the button.
 */
#include "shell/games/buttondelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionButton>

void ButtonDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const
{
    // The row's background first, so the button sits on the row's colour.
    QStyleOptionViewItem item = option;
    // initStyleOption brings in the selection and hover colours; the icon and text are then
    // removed, so only the background panel is drawn under the button.
    initStyleOption(&item, index);
    item.icon = QIcon();
    item.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, widget);

    QStyleOptionButton button;
    // In the 34 × 26 cell that sizeHint asks for, this inset leaves a 28 × 22 button.
    button.rect = option.rect.adjusted(3, 2, -3, -2);
    button.icon = index.data(Qt::DecorationRole).value<QIcon>();
    button.iconSize = QSize(16, 16);
    // The button always looks enabled and raised; a press is not shown.
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    if (option.state & QStyle::State_MouseOver)
        button.state |= QStyle::State_MouseOver;
    button.palette = option.palette;
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

QSize ButtonDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(34, 26);
}
