/*
 * Presents read-only line edits to assistive technology as selectable text that cannot be edited.
 * Once install has registered the factory, Qt calls it for objects it needs an interface for, and
 * it answers for read-only line edits alone. The interface keeps no copy of the text, cursor or
 * selection: each call reads or changes the field itself. Offsets count from 0 and an end offset
 * is exclusive.
 */
#include "ReadOnlyFieldAccessible.h"

#include <QFontMetrics>
#include <QLineEdit>

namespace {

QAccessibleInterface *readOnlyFields(const QString &, QObject *object)
{
    auto *field = qobject_cast<QLineEdit *>(object);
    // Null passes the object on, so a writable field gets Qt's usual interface.
    return field && field->isReadOnly() ? new ReadOnlyFieldAccessible(field) : nullptr;
}

} // namespace

ReadOnlyFieldAccessible::ReadOnlyFieldAccessible(QLineEdit *field)
    : QAccessibleWidget(field, QAccessible::EditableText)
{ }

void ReadOnlyFieldAccessible::install()
{
    // A static local is initialised once, so later calls register nothing more.
    static const bool installed = (QAccessible::installFactory(readOnlyFields), true);
    Q_UNUSED(installed);
}

QLineEdit *ReadOnlyFieldAccessible::field() const
{
    return static_cast<QLineEdit *>(widget());
}

QAccessible::State ReadOnlyFieldAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = false;
    state.readOnly = true;
    state.selectableText = true;
    return state;
}

QString ReadOnlyFieldAccessible::text(QAccessible::Text t) const
{
    return t == QAccessible::Value ? field()->text() : QAccessibleWidget::text(t);
}

void *ReadOnlyFieldAccessible::interface_cast(QAccessible::InterfaceType t)
{
    // The cast must name the text base: a void pointer loses its type, and this base lies at
    // another address than the first one.
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
}

void ReadOnlyFieldAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    // A line edit has at most one selection, index 0; another index yields the empty range 0 to 0.
    // With "cde" selected in "abcdef" the offsets are 2 and 5.
    if (selectionIndex == 0 && field()->hasSelectedText()) {
        *startOffset = field()->selectionStart();
        *endOffset = *startOffset + int(field()->selectedText().size());
    }
}

int ReadOnlyFieldAccessible::selectionCount() const
{
    return field()->hasSelectedText() ? 1 : 0;
}

void ReadOnlyFieldAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void ReadOnlyFieldAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        field()->deselect();
}

void ReadOnlyFieldAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    // QLineEdit takes a start and a length: offsets 2 and 5 become 2 and 3.
    if (selectionIndex == 0)
        field()->setSelection(startOffset, endOffset - startOffset);
}

int ReadOnlyFieldAccessible::cursorPosition() const
{
    return field()->cursorPosition();
}

void ReadOnlyFieldAccessible::setCursorPosition(int position)
{
    field()->setCursorPosition(position);
}

QString ReadOnlyFieldAccessible::text(int startOffset, int endOffset) const
{
    return field()->text().mid(startOffset, endOffset - startOffset);
}

int ReadOnlyFieldAccessible::characterCount() const
{
    return int(field()->text().size());
}

QRect ReadOnlyFieldAccessible::characterRect(int offset) const
{
    // Where the text starts in the field, as QLineEdit lays it out unscrolled.
    const QRect box = field()->contentsRect().marginsRemoved(field()->textMargins());
    const QFontMetrics metrics(field()->font());
    const QString text = field()->text();
    // With characters 7 pixels wide, offset 3 starts 23 pixels into the box. An offset at the end
    // of the text gives a width of zero.
    const int left = metrics.horizontalAdvance(text.left(offset)) + 2;
    const QRect inField(box.left() + left, box.top(),
                        metrics.horizontalAdvance(text.mid(offset, 1)), box.height());
    // Accessibility clients work in screen coordinates, hence the mapping here and its reverse in
    // offsetAtPoint.
    return QRect(field()->mapToGlobal(inField.topLeft()), inField.size());
}

int ReadOnlyFieldAccessible::offsetAtPoint(const QPoint &point) const
{
    return field()->cursorPositionAt(field()->mapFromGlobal(point));
}

void ReadOnlyFieldAccessible::scrollToSubstring(int startIndex, int)
{
    // The field scrolls to keep its cursor visible, so moving the cursor brings the text into
    // view; it also drops the selection.
    field()->setCursorPosition(startIndex);
}

QString ReadOnlyFieldAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = offset;
    // Reports no text attributes, over an empty range at the offset.
    return QString();
}
