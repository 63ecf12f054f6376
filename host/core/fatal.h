#pragma once
#include <string_view>

namespace bramlyne {
// Start-up failures end the process at once: the message on standard error, then exit code
// 101 with no unwinding and no clean-up.
[[noreturn]] void failFast(std::string_view message);
}
