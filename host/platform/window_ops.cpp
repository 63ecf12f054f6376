/*
 * Turns a window label into a live window through the shell and applies a Qt call to it; two
 * further adapters pass page events to the bridge and links or paths to the desktop. No window
 * pointer is kept between calls: a label is looked up afresh, and a miss becomes false, a neutral
 * value or no action. Creation is the one step with a fixed order: build hidden, place, mark for
 * the window manager, then show and focus.
 */
#include "platform/window_ops.h"

#include "platform/app_window.h"
#include "platform/bridge.h"
#include "platform/shell.h"
#include "platform/x11_window_state.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>

namespace bramlyne::platform {

namespace {
// A null screen gives nullopt, so callers can pass primaryScreen() or a window's screen unchecked.
// The rectangles are in Qt's logical pixels, with the ratio beside them: a 3840x2160 panel at
// ratio 2 reads as 1920x1080 and 2.0.
std::optional<Monitor> monitorOf(const QScreen* s) {
  if (!s) return std::nullopt;
  return Monitor{s->name(), s->geometry(), s->availableGeometry(), s->devicePixelRatio()};
}
}  // namespace

AppWindow* PlatformWindows::find(const QString& label) const { return shell_.window(label); }

bool PlatformWindows::exists(const QString& label) const { return find(label) != nullptr; }
bool PlatformWindows::isVisible(const QString& label) const {
  auto* w = find(label);
  return w && w->isVisible();
}
bool PlatformWindows::isFocused(const QString& label) const {
  auto* w = find(label);
  return w && w->isActiveWindow();
}
bool PlatformWindows::show(const QString& label) {
  auto* w = find(label);
  if (!w) return false;
  // A window created without focus never takes it by being shown.
  if (!w->config().focus) w->setAttribute(Qt::WA_ShowWithoutActivating);
  w->show();
  return true;
}
bool PlatformWindows::hide(const QString& label) {
  auto* w = find(label);
  if (!w) return false;
  w->hide();
  return true;
}
bool PlatformWindows::unminimize(const QString& label) {
  auto* w = find(label);
  if (!w) return false;
  // Only the minimized bit is cleared, so a window minimized while maximized comes back maximized;
  // showNormal() would lose that. A window that is not minimized is left alone and still answers
  // true.
  if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
  return true;
}
bool PlatformWindows::setFocus(const QString& label) {
  auto* w = find(label);
  if (!w) return false;
  w->raise();
  // A window flagged to refuse focus is raised but not activated. True means the label was found,
  // not that focus arrived: the window manager decides that later.
  if (!w->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) w->activateWindow();
  return true;
}
bool PlatformWindows::setAlwaysOnTop(const QString& label, bool onTop) {
  auto* w = find(label);
  if (!w) return false;
  w->setAlwaysOnTop(onTop);
  return true;
}

QStringList PlatformWindows::labels() const {
  QStringList out;
  for (const AppWindow* w : shell_.windows()) out.append(w->label());
  return out;
}
QPoint PlatformWindows::cursorPosition() const { return QCursor::pos(); }
std::optional<Monitor> PlatformWindows::primaryMonitor() const { return monitorOf(QGuiApplication::primaryScreen()); }
std::vector<Monitor> PlatformWindows::monitors() const {
  std::vector<Monitor> out;
  // The dereference relies on screens() holding no null pointer, the one input for which monitorOf
  // gives nothing.
  for (const QScreen* s : QGuiApplication::screens()) out.push_back(*monitorOf(s));
  return out;
}
QSize PlatformWindows::desktopSize() const {
  const QScreen* s = QGuiApplication::primaryScreen();
  // virtualSize() spans all screens of the desktop, not just the primary: two 1920x1080 screens
  // side by side give 3840x1080. Without a screen the result is an invalid QSize (-1, -1).
  return s ? s->virtualSize() : QSize();
}

bool PlatformWindows::systemTrayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool PlatformWindows::isMinimized(const QString& label) const {
  auto* w = find(label);
  return w && w->isMinimized();
}
bool PlatformWindows::isMaximized(const QString& label) const {
  auto* w = find(label);
  return w && w->isMaximized();
}
bool PlatformWindows::isFullScreen(const QString& label) const {
  auto* w = find(label);
  return w && w->isFullScreen();
}
bool PlatformWindows::isAlwaysOnTop(const QString& label) const {
  auto* w = find(label);
  return w && w->alwaysOnTop();
}
bool PlatformWindows::isEnabled(const QString& label) const {
  auto* w = find(label);
  return w && w->isEnabled();
}
WindowConfig PlatformWindows::settings(const QString& label) const {
  auto* w = find(label);
  return w ? w->config() : WindowConfig{};
}
QString PlatformWindows::title(const QString& label) const {
  auto* w = find(label);
  return w ? w->windowTitle() : QString();
}
QString PlatformWindows::theme(const QString& label) const {
  auto* w = find(label);
  return w ? w->theme() : QString();
}
double PlatformWindows::scaleFactor(const QString& label) const {
  auto* w = find(label);
  // The fallback of 1.0 is neutral when a caller multiplies or divides by it.
  return w ? w->devicePixelRatioF() : 1.0;
}
QRect PlatformWindows::innerGeometry(const QString& label) const {
  auto* w = find(label);
  return w ? w->geometry() : QRect();
}
QRect PlatformWindows::outerGeometry(const QString& label) const {
  auto* w = find(label);
  // Includes the window manager's frame, which geometry() leaves out: an 800x600 window under a
  // 30-pixel title bar, with no other border, gives 800x630 here.
  return w ? w->frameGeometry() : QRect();
}
std::optional<Monitor> PlatformWindows::currentMonitor(const QString& label) const {
  auto* w = find(label);
  return w ? monitorOf(w->screen()) : std::nullopt;
}

void PlatformWindows::minimize(const QString& label) {
  if (auto* w = find(label)) w->showMinimized();
}
void PlatformWindows::maximize(const QString& label) {
  if (auto* w = find(label)) w->showMaximized();
}
void PlatformWindows::unmaximize(const QString& label) {
  auto* w = find(label);
  // showNormal() also ends full screen and makes a hidden window visible, so it runs only when
  // there is a maximized state to undo.
  if (w && w->isMaximized()) w->showNormal();
}
void PlatformWindows::setFullScreen(const QString& label, bool on) {
  auto* w = find(label);
  if (!w) return;
  if (on)
    w->showFullScreen();
  else
    w->showNormal();
}
void PlatformWindows::center(const QString& label) {
  if (auto* w = find(label)) w->centerOnScreen();
}
void PlatformWindows::setTitle(const QString& label, const QString& title) {
  if (auto* w = find(label)) w->setWindowTitle(title);
}
void PlatformWindows::setTheme(const QString& label, const QString& theme) {
  if (auto* w = find(label)) w->setTheme(theme);
}
void PlatformWindows::requestAttention(const QString& label) {
  auto* w = find(label);
  // Off X11 demandAttention() answers false and Qt's own alert takes over; the duration 0 keeps
  // that alert up until the window is activated.
  if (w && !demandAttention(w)) QApplication::alert(w, 0);
}
void PlatformWindows::resize(const QString& label, QSize logical) {
  if (auto* w = find(label)) w->resizeForPage(logical);
}
void PlatformWindows::move(const QString& label, QPoint logical) {
  if (auto* w = find(label)) w->move(logical);
}
void PlatformWindows::startDragging(const QString& label) {
  auto* w = find(label);
  // windowHandle() is null until the native window exists, and the drag is then dropped. Otherwise
  // the window system carries on the move from the current pointer press.
  if (w && w->windowHandle()) w->windowHandle()->startSystemMove();
}
void PlatformWindows::startResizeDragging(const QString& label, Qt::Edges edges) {
  auto* w = find(label);
  if (w && w->windowHandle()) w->windowHandle()->startSystemResize(edges);
}
void PlatformWindows::close(const QString& label) {
  // This sends a close event, which the window may ignore, so the label can still resolve
  // afterwards.
  if (auto* w = find(label)) w->close();
}
void PlatformWindows::destroy(const QString& label) {
  if (auto* w = find(label)) w->destroyWindow();
}

std::optional<QString> PlatformWindows::create(const NewWindow& asked) {
  // Created hidden and shown once placed, so position and focus rules apply before it maps.
  WindowConfig config = asked.config;
  // Only the copy is changed: asked.config.visible keeps the caller's wish and decides below
  // whether the window is shown at all.
  config.visible = false;
  QString error;
  // A non-empty outside URL wins; the app page is used only without one.
  AppWindow* w = asked.outsideUrl.isEmpty() ? shell_.createAppWindow(config, asked.appPage, &error)
                                            : shell_.createExternalWindow(config, asked.outsideUrl, &error);
  if (!w) return error;
  // The move finds the window by its label again, so the shell must have registered it by the time
  // creation returns.
  if (asked.position) move(config.label, *asked.position);
  if (!config.focus) w->setAttribute(Qt::WA_ShowWithoutActivating);
  // The mark is written while the window is still unmapped, because the window manager reads it on
  // mapping. It must stay ahead of show().
  if (config.skipTaskbar) markSkipTaskbar(w);
  if (!asked.config.visible) return std::nullopt;
  show(config.label);
  if (config.focus) setFocus(config.label);
  return std::nullopt;
}

std::optional<qint64> BridgeEvents::listen(const QString& label, const QString& event) {
  // Asked before the listener is added, since afterwards the answer would be true in any case. Two
  // listen calls for one label and event thus report once: the first sees false and notifies, the
  // second sees true and stays silent.
  const bool first = !bridge_.events().listens(label, event);
  const std::optional<qint64> id = bridge_.events().listen(label, event);
  if (!id) return id;
  if (first && bridge_.onListenChanged) bridge_.onListenChanged(label, event, true);
  return id;
}
void BridgeEvents::unlisten(const QString& label, const QString& event, qint64 id) {
  bridge_.events().unlisten(label, event, id);
  // Asked after the removal, so with two listeners only the second unlisten reports false. No
  // earlier state is compared: a call when nobody listens reports false as well, and the handler
  // must accept that.
  if (!bridge_.events().listens(label, event) && bridge_.onListenChanged) bridge_.onListenChanged(label, event, false);
}
void BridgeEvents::emitToAll(const QString& event, const QJsonValue& payload, const QString& source) {
  bridge_.broadcast(event, payload, source);
}
void BridgeEvents::emitTo(const QString& target, const QString& event, const QJsonValue& payload,
                          const QString& source) {
  bridge_.deliver(target, event, payload, source);
}

bool DesktopOpener::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }
// True for a folder as well as a file; a symbolic link counts only if its target exists.
bool DesktopOpener::fileExists(const QString& path) const { return QFileInfo::exists(path); }
bool DesktopOpener::showFolderOf(const QString& path) {
  // The last path component is cut off as text, so "/data/out/a.txt" opens "/data/out" even if the
  // file is gone. fromLocalFile() keeps characters such as '#' part of the path instead of
  // starting a fragment.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

}  // namespace bramlyne::platform
