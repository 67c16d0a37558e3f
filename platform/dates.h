#pragma once

#include <QDateTime>
#include <QString>

namespace platform {

// A local date and time as the user's regional settings write them: the short date, then,
// unless the time is exactly midnight, a blank and the long time without its time zone.
QString dateTimeToStr(const QDateTime &moment);

} // namespace platform
