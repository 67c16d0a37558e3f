#pragma once

#include <QLabel>
#include <QLineEdit>

// An edit field with its own label beside it, which follows the field when it moves.
class TLabeledEdit : public QLineEdit
{
public:
    enum class LabelPosition { Above, Left };

    explicit TLabeledEdit(QWidget *parent);

    // A read-only field as both windows' .dfm describe theirs: named, placed, in its font, no
    // tab stop, with its label beside it, whose text also names the field for screen readers.
    static TLabeledEdit *createReadOnly(QWidget *parent, const QString &name, QRect geometry,
                                        const QFont &font, const QString &caption,
                                        const QFont &captionFont, QSize captionSize,
                                        LabelPosition position);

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
