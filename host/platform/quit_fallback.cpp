#include "platform/quit_fallback.h"

#include "core/fatal.h"
#include "platform/xtest_injector.h"

#include <cstdlib>
#include <system_error>
#include <thread>

namespace bramlyne::platform {

void startQuitFallback(std::chrono::milliseconds delay) {
  try {
    std::thread([delay] {
      std::this_thread::sleep_for(delay);
      putBackInjectedInput();
      std::_Exit(0);  // nothing else is cleaned up or waited for
    }).detach();
  } catch (const std::system_error& e) {
    failFast(std::string("cannot start the quit thread: ") + e.what());
  }
}

}  // namespace bramlyne::platform
