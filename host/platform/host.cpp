#include "platform/host.h"

#include "core/dispatcher.h"
#include "core/login_locks.h"
#include "core/pinned_windows.h"
#include "core/shell_table.h"
#include "platform/app_icon.h"
#include "platform/app_window.h"
#include "platform/bridge.h"
#include "platform/image_saver.h"
#include "platform/keychain_store.h"
#include "platform/quit_dialog.h"
#include "platform/reveal_watchdog.h"
#include "platform/shell.h"
#include "platform/tray.h"
#include "platform/update_installer.h"
#include "platform/window_ops.h"
#include "platform/xtest_injector.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace bramlyne::platform {

namespace {

class LoopTasks final : public TaskRunner {
 public:
  void spawn(std::function<void()> task) override { QTimer::singleShot(0, QCoreApplication::instance(), std::move(task)); }
};

class ExitNow final : public ProcessControl {
 public:
  // At once, without clean-up; the system releases the lock files. The keyboard map is the
  // user's and the mouse buttons are up: a key remapped or a button pressed for remote input
  // goes back first.
  void quit(int code) override {
    putBackInjectedInput();
    ::_exit(code);
  }
};

}  // namespace

Host::Host(const AppContext& ctx, QObject* parent)
    : QObject(parent),
      ctx_(ctx),
      shell_(std::make_unique<Shell>(ctx, folders_)),
      bridge_(std::make_unique<Bridge>()),
      windows_(std::make_unique<PlatformWindows>(*shell_)),
      events_(std::make_unique<BridgeEvents>(*bridge_)),
      opener_(std::make_unique<DesktopOpener>()),
      shellOps_(std::make_unique<ShellTable>(ShellTargets{*windows_, *events_, *opener_, &savedImages_})),
      sessionLock_(std::make_unique<SessionLock>(folders_, accountOpener_)),
      pinned_(std::make_unique<PinnedWindows>()),
      credentials_(makeSavedPasswordStore()),
      quitDialog_(std::make_unique<NativeQuitDialog>()),
      input_(std::make_unique<XTestInjector>()),
      tasks_(std::make_unique<LoopTasks>()),
      process_(std::make_unique<ExitNow>()),
      updater_(std::make_unique<NetworkUpdateInstaller>(
          [this](const QJsonValue& p) {
            bridge_->broadcast(QStringLiteral("update-download-progress"), p, QStringLiteral("host"));
          },
          *process_)),
      images_(std::make_unique<NetworkImageSaver>()) {
  DispatcherServices services;
  services.windows = windows_.get();
  services.shell = shellOps_.get();
  services.tasks = tasks_.get();
  services.process = process_.get();
  services.sessionLock = sessionLock_.get();
  services.pinnedWindows = pinned_.get();
  shellOps_->setPinnedWindows(pinned_.get());
  services.credentials = credentials_.get();
  services.quitDialog = quitDialog_.get();
  services.input = input_.get();
  services.updater = updater_.get();
  services.images = images_.get();
  services.savedImages = &savedImages_;
  dispatcher_ = std::make_unique<Dispatcher>(services);
  bridge_->setDispatcher(dispatcher_.get());

  // A page that listens for close requests decides itself whether its window closes.
  bridge_->onListenChanged = [this](const QString& label, const QString& event, bool listening) {
    if (event != QLatin1String("window:close-requested")) return;
    if (AppWindow* w = shell_->window(label)) w->setPageHandlesClose(listening);
  };

  // Every window counts for the pinned-window focus policy (an outside page's too); only pages
  // of the private origin get the bridge.
  shell_->onWindowCreated = [this](AppWindow* w) {
    if (w->page()->appOnly()) bridge_->attach(w);
    const QString label = w->label();
    connect(w, &AppWindow::focusChanged, this, [this, label](bool focused) {
      handleWindowEvent(pinned_.get(), *windows_, label, WindowEvent{WindowEvent::Kind::Focused, focused});
    });
    connect(w, &AppWindow::windowDestroyed, this, [this, label] {
      handleWindowEvent(pinned_.get(), *windows_, label, WindowEvent{WindowEvent::Kind::Destroyed, false});
      // A controlled page that goes mid-drag leaves no button down.
      input_->windowGone(label);
      // Every window that listens learns that this one is gone (toast slots, for one).
      bridge_->broadcast(QStringLiteral("window-destroyed"), QJsonObject{{"label", label}}, QStringLiteral("host"));
    });
  };
}

Host::~Host() = default;

QString Host::setup() {
  // The slot decides where the process keeps its web data; it is held until exit.
  slot_ = takeInstanceSlot(folders_, slotOpener_);
  if (!shell_->useDataFolder(processDataFolder(slot_.number, folders_)))
    std::fputs(
        "Bramlyne Native: no free instance slot or no usable data folder; this instance keeps its web "
        "data in memory only\n",
        stderr);

  if (const WindowConfig* main = ctx_.window(QStringLiteral("main"))) {
    QString error;
    if (!shell_->createAppWindow(*main, main->url, &error)) return error;
  }

  tray_ = new Tray(appIcon(), *windows_, *quitDialog_,
                   [this] { bridge_->broadcast(QStringLiteral("quit-requested"), QJsonValue(QJsonValue::Null),
                                               QStringLiteral("host")); },
                   this);
  startRevealWatchdog(*windows_, std::chrono::seconds(12));
  return {};
}

}  // namespace bramlyne::platform
