#pragma once
// The reveal watchdog: a detached thread that, once, a while after setup, has the main thread
// show and focus the main window when the page has still not shown it.
#include "core/host_services.h"

#include <chrono>

namespace bramlyne::platform {

// Call last in setup, on the main thread. `windows` must outlive the event loop; the check
// runs on the thread of QCoreApplication. A thread that cannot start ends the process.
void startRevealWatchdog(WindowShell& windows, std::chrono::milliseconds delay);

}  // namespace bramlyne::platform
