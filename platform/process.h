#pragma once

#include <QtGlobal>

namespace platform {

// Run in a child process between its start and its program (a child-process modifier): the
// child is ended when the thread that started it ends, so that a window of the tool never
// outlives the tool, however the tool ended.
void endWithStarter();

// Ends a child process at once, whatever it waits for; a process already ended is left alone.
void endProcess(qint64 id);

} // namespace platform
