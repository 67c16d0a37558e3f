#include "dates.h"

#include <QLocale>

namespace platform {

namespace {

// What stands around a time zone only to set it apart: blanks, brackets, a comma.
bool framesTheZone(QChar c)
{
    static const QString framing = QStringLiteral("()[]（）,،，");
    return c.isSpace() || framing.contains(c);
}

// The locale's long time format without its time zone ("t") and what only framed it:
// "H:mm:ss (t)" and "HH:mm:ss, t" give the time alone, as the desktop's settings write it.
QString withoutZone(const QString &format)
{
    qsizetype zone = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size() && zone < 0; ++i) {
        if (format.at(i) == u'\'')
            quoted = !quoted;
        else if (!quoted && format.at(i) == u't')
            zone = i;
    }
    if (zone < 0)
        return format;
    qsizetype begin = zone, end = zone;
    while (end < format.size() && format.at(end) == u't')
        ++end;
    while (begin > 0 && framesTheZone(format.at(begin - 1)))
        --begin;
    while (end < format.size() && framesTheZone(format.at(end)))
        ++end;
    // A zone between two fields leaves one blank between them.
    const QString between = begin > 0 && end < format.size() ? QStringLiteral(" ") : QString();
    return format.left(begin) + between + format.mid(end);
}

} // namespace

QString dateTimeToStr(const QDateTime &moment)
{
    const QLocale locale;
    QString text = locale.toString(moment.date(), QLocale::ShortFormat);
    if (moment.time() == QTime(0, 0))
        return text;
    return text + u' '
            + locale.toString(moment.time(), withoutZone(locale.timeFormat(QLocale::LongFormat)));
}

} // namespace platform
