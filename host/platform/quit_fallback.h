#pragma once
// The end of a confirmed quit from the tray: a detached thread of its own ends the process
// with exit code 0 after the delay, even when the event loop is stuck.
#include <chrono>

namespace bramlyne::platform {

// Starts the thread and returns at once. A thread that cannot start ends the process now.
void startQuitFallback(std::chrono::milliseconds delay);

}  // namespace bramlyne::platform
