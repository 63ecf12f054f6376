/*
 * Declares three adapters that put Qt and the bridge behind the core's interfaces, so the code
 * that calls them needs no window pointers, only labels. The window and event adapters hold just a
 * reference to the shell or the bridge, which must outlive them; the opener has no state. Since a
 * label is resolved on each call, it may stop resolving between two calls.
 */
#pragma once
// The shell table's targets over the real windows, the bridge's events and the desktop's
// handlers. Every window step answers false, or does nothing, when no window has the label.
#include "core/window_ops.h"

namespace bramlyne::platform {

class AppWindow;
class Bridge;
class Shell;

// The bool commands say whether the label was found, not whether the window manager complied. The
// void commands and the value getters give no such sign, so a caller that must tell a miss from a
// plain result asks exists() first.
class PlatformWindows final : public WindowOps {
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

  QStringList labels() const override;
  QPoint cursorPosition() const override;
  std::optional<Monitor> primaryMonitor() const override;
  std::vector<Monitor> monitors() const override;
  QSize desktopSize() const override;
  bool systemTrayAvailable() const override;

  bool isMinimized(const QString& label) const override;
  bool isMaximized(const QString& label) const override;
  bool isFullScreen(const QString& label) const override;
  bool isAlwaysOnTop(const QString& label) const override;
  bool isEnabled(const QString& label) const override;
  // An unknown label yields a default-constructed WindowConfig, which looks like any other
  // configuration.
  WindowConfig settings(const QString& label) const override;
  QString title(const QString& label) const override;
  QString theme(const QString& label) const override;
  double scaleFactor(const QString& label) const override;
  QRect innerGeometry(const QString& label) const override;
  QRect outerGeometry(const QString& label) const override;
  // Empty for an unknown label and also for a window without a screen, so it does not serve as an
  // existence test.
  std::optional<Monitor> currentMonitor(const QString& label) const override;

  void minimize(const QString& label) override;
  void maximize(const QString& label) override;
  void unmaximize(const QString& label) override;
  void setFullScreen(const QString& label, bool on) override;
  void center(const QString& label) override;
  void setTitle(const QString& label, const QString& title) override;
  void setTheme(const QString& label, const QString& theme) override;
  void requestAttention(const QString& label) override;
  void resize(const QString& label, QSize logical) override;
  void move(const QString& label, QPoint logical) override;
  void startDragging(const QString& label) override;
  void startResizeDragging(const QString& label, Qt::Edges edges) override;
  void close(const QString& label) override;
  void destroy(const QString& label) override;

  // The answer runs opposite to the bool commands: an empty optional is success, a string is the
  // reason no window was made.
  std::optional<QString> create(const NewWindow& window) override;

 private:
  // Null when no window has the label. The pointer is borrowed and used only within the call that
  // asked for it.
  AppWindow* find(const QString& label) const;
  Shell& shell_;
};

// Listeners are stored in the bridge, not here. This class adds the notice to onListenChanged when
// a label gains its first listener for an event or is left with none.
class BridgeEvents final : public PageEvents {
 public:
  explicit BridgeEvents(Bridge& bridge) : bridge_(bridge) {}
  // The id is needed again by unlisten(), with the same label and event. An empty result means no
  // listener was added, and no notice is sent.
  std::optional<qint64> listen(const QString& label, const QString& event) override;
  void unlisten(const QString& label, const QString& event, qint64 id) override;
  void emitToAll(const QString& event, const QJsonValue& payload, const QString& source) override;
  void emitTo(const QString& target, const QString& event, const QJsonValue& payload, const QString& source) override;

 private:
  Bridge& bridge_;
};

// True from the two opening calls means the desktop accepted the request; the program it starts
// may still fail.
class DesktopOpener final : public SystemOpener {
 public:
  bool openUrl(const QUrl& url) override;
  bool fileExists(const QString& path) const override;
  bool showFolderOf(const QString& path) override;
};

}  // namespace bramlyne::platform
