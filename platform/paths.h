#pragma once

#include <QString>

namespace platform {

// The folder separator of the system; every folder path the tool holds ends with it.
extern const QString Separateur;

} // namespace platform
