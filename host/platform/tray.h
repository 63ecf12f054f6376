#pragma once
// The tray icon: tooltip "Bramlyne", a context menu with "Open Bramlyne" above "Quit". A
// left click (the tray host's primary activation) reveals the main window without a menu;
// the menu opens on the context click. Qt speaks StatusNotifierItem when a watcher is on the
// session bus and falls back to the X11 tray otherwise; with neither the icon waits unseen.
#include "core/host_services.h"

#include <QIcon>
#include <QObject>
#include <functional>

class QMenu;
class QSystemTrayIcon;

namespace bramlyne::platform {

class Tray final : public QObject {
  Q_OBJECT
 public:
  // `icon`: the 16x16 default window icon. `windows`, `quitDialog` must outlive the tray.
  // `emitQuitRequested` sends "quit-requested" (payload null) to every page; after it the
  // tray starts the 3-second exit fallback itself.
  Tray(const QIcon& icon, WindowShell& windows, QuitDialog& quitDialog,
       std::function<void()> emitQuitRequested, QObject* parent = nullptr);
  ~Tray() override;

  // The menu item ids ("show", "quit") land here; public so tests can drive them.
  void chooseMenuItem(const QString& id);

 private:
  WindowShell& windows_;
  QuitDialog& quitDialog_;
  std::function<void()> emitQuitRequested_;
  QMenu* menu_;
  QSystemTrayIcon* icon_;
};

}  // namespace bramlyne::platform
