#pragma once

#include <QStringList>

namespace platform {

// Font files that ship the window fonts' metrics but lie outside the folders fontconfig scans.
QStringList extraFontFiles();

// The families that draw a family's bold, best first: where the bold file at hand draws badly, a
// stand-in of close metrics comes before the family itself.
QStringList boldFamilies(const QString &family);

} // namespace platform
