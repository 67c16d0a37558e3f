/*
 * Keeps a label aligned with its edit field. The label is a sibling of the field, not its child,
 * so both use the parent's coordinates and the label has to be moved separately. Setting the
 * label, moving the field and resizing it all end in placeLabel.
 */
#include "LabeledEdit.h"
#include "ReadOnlyFieldAccessible.h"

TLabeledEdit::TLabeledEdit(QWidget *parent) : QLineEdit(parent), EditLabel(new QLabel(parent))
{
    EditLabel->setBuddy(this);
}

TLabeledEdit *TLabeledEdit::createReadOnly(QWidget *parent, const QString &name, QRect geometry,
                                           const QFont &font, const QString &caption,
                                           const QFont &captionFont, QSize captionSize,
                                           LabelPosition position)
{
    // Installed before the field exists, so the first accessibility query for it finds the
    // factory.
    ReadOnlyFieldAccessible::install();
    auto *edit = new TLabeledEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    edit->setFont(font);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::ClickFocus);
    edit->setLabel(caption, captionFont, captionSize, position);
    edit->setAccessibleName(caption.trimmed());
    return edit;
}

void TLabeledEdit::setLabel(const QString &text, const QFont &font, QSize size,
                            LabelPosition position)
{
    EditLabel->setText(text);
    EditLabel->setFont(font);
    EditLabel->resize(size);
    m_position = position;
    // Needed here as well, because Qt holds back move and resize events while a widget is hidden.
    placeLabel();
}

void TLabeledEdit::moveEvent(QMoveEvent *event)
{
    QLineEdit::moveEvent(event);
    placeLabel();
}

void TLabeledEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    placeLabel();
}

void TLabeledEdit::placeLabel()
{
    constexpr int spacing = 3;
    const QRect field = geometry();
    const QSize label = EditLabel->size();
    // For a field at (100, 50), 21 high, and a label 60 by 15: above gives (100, 32), left gives
    // (37, 53).
    if (m_position == LabelPosition::Above)
        EditLabel->move(field.left(), field.top() - label.height() - spacing);
    else
        EditLabel->move(field.left() - label.width() - spacing,
                        field.top() + (field.height() - label.height()) / 2);
}
