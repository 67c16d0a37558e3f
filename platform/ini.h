#pragma once

#include <QString>

namespace platform {

// The text of a key in a section of an INI file, cut to 2047 characters; the empty text when
// the file, the section or the key is missing or the file cannot be read. Names are compared
// without regard to letter case; the first matching section and key win. The file is only read.
QString readProfileString(const QString &section, const QString &key, const QString &path);

} // namespace platform
