#pragma once

// The backend's reading of INI bytes, which its tests and the fuzzer drive without a file.

#include "ini.h"

#include <QByteArray>

namespace platform {

// The reading of readProfileString on the file's bytes.
QString profileStringOf(const QByteArray &contents, const QString &section, const QString &key);

} // namespace platform
