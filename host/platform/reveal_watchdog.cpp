#include "platform/reveal_watchdog.h"

#include "core/fatal.h"
#include "core/tray_policy.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <system_error>
#include <thread>

namespace bramlyne::platform {

void startRevealWatchdog(WindowShell& windows, std::chrono::milliseconds delay) {
  try {
    std::thread([&windows, delay] {
      std::this_thread::sleep_for(delay);
      // Window operations belong to the main thread: hand the whole check over to it.
      if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [&windows] { revealWatchdogCheck(windows); }, Qt::QueuedConnection);
    }).detach();
  } catch (const std::system_error& e) {
    failFast(std::string("cannot start the reveal watchdog: ") + e.what());
  }
}

}  // namespace bramlyne::platform
