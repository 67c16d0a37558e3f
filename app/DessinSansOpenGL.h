#pragma once

// Before the application object exists: on Wayland the windows draw into shared memory, as on
// X11, instead of having Qt load EGL and the GL driver (some 50 MB) for windows that never use
// them. A value set by the user is kept.
void dessinerSansOpenGL();
