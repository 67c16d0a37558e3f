#pragma once

#include <QStringList>

namespace platform {

// Font files that ship the window fonts' metrics but lie outside the folders fontconfig scans.
QStringList extraFontFiles();

} // namespace platform
