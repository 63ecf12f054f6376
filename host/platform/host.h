#pragma once
// The running host: the shell, the managed states, the bridge and the tray, wired together.
#include "core/app_record.h"
#include "core/instance_slot.h"
#include "platform/os_services.h"

#include <QObject>
#include <memory>

namespace bramlyne::platform {

class Shell;

class Host final : public QObject {
  Q_OBJECT
 public:
  explicit Host(const AppContext& ctx, QObject* parent = nullptr);
  ~Host() override;

  // Runs once when the event loop has started: instance slot, main window, tray, watchdog.
  // Returns an error text on failure (fatal for the caller).
  QString setup();

  Shell& shell() { return *shell_; }

 private:
  const AppContext& ctx_;
  XdgFolders folders_;
  OfdLockOpener opener_;
  InstanceSlot slot_;
  std::unique_ptr<Shell> shell_;
};

}  // namespace bramlyne::platform
