#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

// A framed group of exclusive choices in one column; its selected item is an index.
class TRadioGroup : public QGroupBox
{
public:
    TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent);

    int ItemIndex() const { return m_items.checkedId(); }
    void setItemIndex(int index);

private:
    QButtonGroup m_items;
};
