#pragma once

// Before the application object exists: on Wayland the windows draw into shared memory, as on
// X11, instead of having Qt load EGL and the GL driver (some 50 MB) for windows that never use
// them, through a client buffer integration of the tool's own that loads nothing, so that Qt
// still draws each window's title bar and close button where the compositor does not. A value
// set by the user is kept.
void dessinerSansOpenGL();

// Once the application object exists: where that integration is found, beside the executable in
// the build tree and in the package's own folder once installed.
void trouverDessinSansOpenGL();

// The name of that integration, which no other program can load: a program started from the
// tool must not inherit it.
inline constexpr char IntegrationSansOpenGL[] = "kivo3-shm";
