/*
 * Connects the window and page-request interfaces of the core to the real windows of the Shell.
 * PlatformWindows performs single steps on a window found by its label, while
 * PlatformShellOperations takes page requests through call and spreads them over its private
 * handlers. Both keep plain references, so the Shell and the Bridge must outlive them.
 */
#pragma once
// The shell's operations for pages ("plugin:<facility>|<command>") and the window steps the
// host commands use, over the real windows.
#include "core/host_services.h"

namespace bramlyne {
class PinnedWindows;
}

namespace bramlyne::platform {

class Shell;
class Bridge;

class PlatformWindows final : public WindowShell {
 public:
  explicit PlatformWindows(Shell& shell) : shell_(shell) {}
  bool exists(const QString& label) const override;
  bool isVisible(const QString& label) const override;
  bool isFocused(const QString& label) const override;
  bool show(const QString& label) override;
  bool hide(const QString& label) override;
  bool unminimize(const QString& label) override;
  bool setFocus(const QString& label) override;
  bool setAlwaysOnTop(const QString& label, bool onTop) override;

 private:
  Shell& shell_;
};

class PlatformShellOperations final : public ShellOperations {
 public:
  PlatformShellOperations(Shell& shell, Bridge& bridge) : shell_(shell), bridge_(bridge) {}
  void call(const CallerInfo& caller, const QString& key, const QJsonObject& args, ReplyFn reply) override;

 private:
  // Each handler receives the command without its "plugin:" prefix and returns its Reply directly;
  // the callback stays with call.
  Reply window(const CallerInfo& caller, const QString& command, const QJsonObject& args);
  Reply event(const CallerInfo& caller, const QString& command, const QJsonObject& args);
  Reply webview(const CallerInfo& caller, const QString& command, const QJsonObject& args);
  Reply app(const QString& command);
  Reply opener(const QString& command, const QJsonObject& args);

  Shell& shell_;
  Bridge& bridge_;
};

}  // namespace bramlyne::platform
