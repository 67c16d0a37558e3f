#pragma once

#include <QString>

namespace platform {

// The value of an environment variable; the empty text when it is not set.
QString environmentVariable(const QString &name);

// The user's local application data folder, without a separator added at its end,
// or the empty text when the system offers none.
QString localDataFolder();

} // namespace platform
