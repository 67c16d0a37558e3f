#pragma once

#include <QMargins>

#include <functional>
#include <optional>

class QObject;
class QWindow;

namespace platform {

// How thick the frame is that the desktop draws around a top-level window, as its window manager
// last said; nothing while it has said nothing yet (an X11 window manager says it once it frames
// the window, which is after the window is shown). Where the frame is known from the start, or
// where the compositor places windows (Wayland), Qt's own figure.
std::optional<QMargins> frameMargins(QWindow *window);

// Calls `changed`, later on the window's thread, each time the window manager says anew how thick
// the window's frame is, for as long as `context` lives.
void watchFrameMargins(QWindow *window, QObject *context, std::function<void()> changed);

} // namespace platform
