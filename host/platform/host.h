#pragma once
// The running host: the shell, the managed states, the bridge and the tray, wired together.
#include "core/app_record.h"
#include "core/host_services.h"
#include "core/instance_slot.h"
#include "platform/os_services.h"

#include <QObject>
#include <memory>

namespace bramlyne {
class Dispatcher;
class SessionLock;
class PinnedWindows;
class ShellTable;
}  // namespace bramlyne

namespace bramlyne::platform {

class Shell;
class Bridge;
class PlatformWindows;
class BridgeEvents;
class DesktopOpener;
class Tray;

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
  OfdLockOpener slotOpener_;
  OfdLockOpener accountOpener_;
  InstanceSlot slot_;
  std::unique_ptr<Shell> shell_;
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<PlatformWindows> windows_;
  std::unique_ptr<BridgeEvents> events_;
  std::unique_ptr<DesktopOpener> opener_;
  std::unique_ptr<ShellTable> shellOps_;
  std::unique_ptr<SessionLock> sessionLock_;
  std::unique_ptr<PinnedWindows> pinned_;
  std::unique_ptr<CredentialStore> credentials_;
  std::unique_ptr<QuitDialog> quitDialog_;
  std::unique_ptr<InputInjector> input_;
  std::unique_ptr<TaskRunner> tasks_;
  std::unique_ptr<ProcessControl> process_;
  std::unique_ptr<UpdateInstaller> updater_;
  std::unique_ptr<ImageSaver> images_;
  SavedImages savedImages_;
  std::unique_ptr<Dispatcher> dispatcher_;
  Tray* tray_ = nullptr;
};

}  // namespace bramlyne::platform
