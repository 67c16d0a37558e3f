#pragma once

// Qt's raster engine splits a large fill among the threads of the global thread pool and waits
// for them; a pool thread that could not start (a limit on tasks reached later, no memory for
// its stack) leaves the window's thread waiting for ever. The pool's threads are started once,
// before any window draws, and kept: a fill never needs a new thread. When they cannot all be
// had at start, the tool starts all the same.
void garderFilsDeDessin();
