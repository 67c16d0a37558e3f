#include "dates.h"

#include <QLocale>
#include <QRegularExpression>

namespace platform {

QString dateTimeToStr(const QDateTime &moment)
{
    const QLocale locale;
    QString text = locale.toString(moment.date(), QLocale::ShortFormat);
    if (moment.time() == QTime(0, 0))
        return text;
    // Qt's long time formats name the time zone ("t"): the settings of the desktop do not.
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(zone);
    return text + u' ' + locale.toString(moment.time(), format.trimmed());
}

} // namespace platform
