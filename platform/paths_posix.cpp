/*
 * Gives POSIX builds their folder separator.
 */
#include "paths.h"

namespace platform {

// Only the header's extern makes this const linkable elsewhere.
const QString Separateur = QStringLiteral("/");

} // namespace platform
