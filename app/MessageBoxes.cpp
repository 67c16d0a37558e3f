#include "MessageBoxes.h"

#include "vcl/CentredPlacement.h"

#include <QGridLayout>
#include <QLabel>
#include <QRegularExpression>

namespace {

// A path's start says where it is and its end names the file: both stay, the middle goes.
constexpr qsizetype LongestRun = 120;
constexpr qsizetype LongestText = 600;
constexpr qsizetype MostLines = 12;
const QString Ellipsis = QStringLiteral("…");

QString cutMiddle(const QString &text, qsizetype keep)
{
    qsizetype head = keep / 2;
    qsizetype tail = keep - head - 1;
    // Never half of a character written with two code units.
    if (text.at(head - 1).isHighSurrogate())
        --head;
    if (text.at(text.size() - tail).isLowSurrogate())
        --tail;
    return text.left(head) + Ellipsis + text.right(tail);
}

// The text as the box shows it: each long run without blanks, then the whole, cut in its middle.
QString shortenedForBox(const QString &text)
{
    static const QRegularExpression run(QStringLiteral("\\S{%1,}").arg(LongestRun + 1));
    QString shown;
    qsizetype from = 0;
    for (const QRegularExpressionMatch &match : run.globalMatch(text)) {
        shown += QStringView(text).mid(from, match.capturedStart() - from);
        shown += cutMiddle(match.captured(), LongestRun);
        from = match.capturedEnd();
    }
    shown += QStringView(text).mid(from);

    QStringList lines = shown.split(u'\n');
    if (lines.size() > MostLines) {
        lines = lines.mid(0, MostLines / 2) + QStringList {Ellipsis}
                + lines.mid(lines.size() - MostLines / 2 + 1);
        shown = lines.join(u'\n');
    }
    if (shown.size() > LongestText)
        shown = cutMiddle(shown, LongestText);
    return shown;
}

// A screen reader names the icon; what it shows stays as drawn.
void nameIcon(QMessageBox &box, QMessageBox::Icon icon)
{
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label")))
        label->setAccessibleName(icon == QMessageBox::Critical ? QStringLiteral("Erreur")
                                                               : QStringLiteral("Information"));
}

// Where Qt draws the title bar itself (Wayland), it centres the title on the window and cuts it
// at its buttons: the box is made wide enough for the whole title. A box sizes itself from its
// layout, so the room is an item of the layout.
void makeRoomForTitle(QMessageBox &box, const QString &caption)
{
    constexpr int ButtonsRoom = 90; // on each side: three buttons and their margins
    QFont titleFont = box.font();
    titleFont.setPixelSize(14);
    titleFont.setBold(true);
    const int width = QFontMetrics(titleFont).horizontalAdvance(caption) + 2 * ButtonsRoom;
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

QMessageBox *createMessageBox(QWidget *owner, const QString &text, const QString &caption,
                              QMessageBox::Icon icon, const QString &details)
{
    auto *box = new QMessageBox(icon, caption, QString(), QMessageBox::Ok, owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QString shown = shortenedForBox(text);
    box->setText(shown);
    QStringList detailed;
    if (!details.isEmpty())
        detailed << details;
    // The details are a scrolled text field of fixed height: the whole text fits there.
    if (shown != text)
        detailed << text;
    if (!detailed.isEmpty())
        box->setDetailedText(detailed.join(QStringLiteral("\n\n")));
    nameIcon(*box, icon);
    makeRoomForTitle(*box, caption);
    // Frame over frame on the window it belongs to, its title bar counted, as every box opens.
    if (owner) {
        QWidget *window = owner->window();
        new CentredPlacement(box, [window] { return window->frameGeometry(); });
    }
    return box;
}
