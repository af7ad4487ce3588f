#pragma once

#include <QStyledItemDelegate>

// Draws a cell as an always-visible button showing the cell's icon (the grid's
// Download and Folder columns); the view reports clicks through its own signal.
class ButtonDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
