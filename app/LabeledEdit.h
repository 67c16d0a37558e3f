#pragma once

#include <QLabel>
#include <QLineEdit>

// An edit field with its own label beside it, which follows the field when it moves.
class TLabeledEdit : public QLineEdit
{
public:
    enum class LabelPosition { Above, Left };

    explicit TLabeledEdit(QWidget *parent);

    QLabel *EditLabel;

    // Places the label 3 pixels from the field: above it, left-aligned, or to its left,
    // centred on its height.
    void setLabel(const QString &text, const QFont &font, QSize size, LabelPosition position);

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeLabel();

    LabelPosition m_position = LabelPosition::Above;
};
