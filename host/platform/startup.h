#pragma once

namespace bramlyne::platform {
// Turns the empty process into the running desktop application; returns only when the
// event loop ends. Every failure before that is fatal (message on stderr, exit code 101).
int run();
}
