#include "fonts.h"

namespace platform {

QStringList extraFontFiles()
{
    // Debian's fonts-wine: metric-compatible Tahoma. Its bold (tahomabd.ttf) is left out: it
    // draws thin strokes with a gap after every "/", and nothing falls back to it.
    return {QStringLiteral("/usr/share/wine/fonts/tahoma.ttf")};
}

QStringList boldFamilies(const QString &family)
{
    // Tahoma is a narrow Verdana; DejaVu Sans is Verdana's kin, and its condensed bold comes
    // within a few pixels of Tahoma Bold's widths (Qt's emboldened Tahoma runs "Fi" together).
    if (family == QLatin1String("Tahoma"))
        return {QStringLiteral("DejaVu Sans Condensed"), family};
    return {family};
}

} // namespace platform
