#pragma once

#include <QStyledItemDelegate>

// Draws the items of a view whose check states are there for screen readers only: a picture
// shows the state, so no check box is drawn and nobody can toggle one.
class HiddenCheckDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};
