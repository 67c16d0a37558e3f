#include "fonts.h"

namespace platform {

QStringList extraFontFiles()
{
    // Debian's fonts-wine: metric-compatible Tahoma, regular and bold.
    return {QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"),
            QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf")};
}

} // namespace platform
