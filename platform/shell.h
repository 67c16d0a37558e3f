#pragma once

#include <QString>

namespace platform {

// Hands a document to the desktop, which opens it in the user's application for its type.
// Returns at once; whether anything opened is the desktop's business.
void openDocument(const QString &folder, const QString &fileName);

} // namespace platform
