/*
 * Writes the message with raw write calls, resuming after a partial write, then a newline, and
 * ends the process through _exit.
 */
#include "core/fatal.h"

#include <unistd.h>

namespace bramlyne {

[[noreturn]] void failFast(std::string_view message) {
  std::string_view rest = message;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n <= 0) break;
    rest.remove_prefix(std::size_t(n));
  }
  [[maybe_unused]] ssize_t nl = ::write(STDERR_FILENO, "\n", 1);
  ::_exit(101);
}

}  // namespace bramlyne
