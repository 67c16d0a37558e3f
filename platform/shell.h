#pragma once

#include <QString>

#include <functional>

class QObject;

namespace platform {

// Hands a document to the desktop, which opens it in the user's application for its type, and
// returns at once. Where the desktop has no application for it, its own "open with" chooser is
// offered where it has one; where it has none either, `noApplication` is called later, on the
// calling thread, unless `context` is gone by then.
void openDocument(const QString &folder, const QString &fileName, QObject *context,
                  std::function<void()> noApplication);

} // namespace platform
