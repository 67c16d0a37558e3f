/*
 * Builds a column of radio buttons whose ids are their list positions, so the checked id is the
 * item index, or -1 with none checked.
 */
#include "RadioGroup.h"

#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent)
    : QGroupBox(caption, parent), m_items(this)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 0, 2, 2);
    column->setSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        auto *item = new QRadioButton(items.at(i), this);
        m_items.addButton(item, i);
        column->addWidget(item);
    }
}

void TRadioGroup::setItemIndex(int index)
{
    // An index without a button leaves the selection unchanged.
    if (QAbstractButton *item = m_items.button(index))
        item->setChecked(true);
}
