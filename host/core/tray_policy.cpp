/*
 * Decides what tray clicks and menu choices do, leaving the effects to the WindowShell, the
 * QuitDialog and the callbacks passed in. An activation becomes a pointer event through
 * trayPointerEventFor(), and handleTrayIconEvent() then reveals the main window or ignores it.
 */
#include "core/tray_policy.h"

namespace bramlyne {

bool trayEventRevealsMain(const TrayPointerEvent& e) {
  return e.kind == TrayPointerKind::Click && e.button == TrayButton::Left && e.state == TrayButtonState::Up;
}

TrayPointerEvent trayPointerEventFor(TrayActivation activation) {
  switch (activation) {
    case TrayActivation::Primary: return {TrayPointerKind::Click, TrayButton::Left, TrayButtonState::Up};
    case TrayActivation::Context: return {TrayPointerKind::Click, TrayButton::Right, TrayButtonState::Up};
    case TrayActivation::Middle: return {TrayPointerKind::Click, TrayButton::Middle, TrayButtonState::Up};
    case TrayActivation::DoubleClick: return {TrayPointerKind::DoubleClick, TrayButton::Left, TrayButtonState::Up};
    case TrayActivation::Unknown: break;
  }
  // A move stands for "nothing to do": trayEventRevealsMain() accepts only clicks, so an unknown
  // activation never opens the window.
  return {TrayPointerKind::Move, TrayButton::Left, TrayButtonState::Up};
}

void handleTrayIconEvent(const TrayPointerEvent& event, WindowShell& windows) {
  if (trayEventRevealsMain(event)) revealMainWindow(windows);
}

void handleTrayMenuEvent(const QString& itemId, WindowShell& windows, const std::function<void()>& startQuitFlow) {
  if (itemId == QLatin1String("quit")) {
    startQuitFlow();
  } else if (itemId == QLatin1String("show")) {
    revealMainWindow(windows);
  }
}

void trayQuitFlow(QuitDialog& dialog, std::function<void()> emitQuitRequested,
                  std::function<void()> startExitFallback) {
  // Both callbacks move into the handler, so it stays valid if the answer comes after this
  // function has returned. The pages are told before the fallback starts.
  dialog.ask([notify = std::move(emitQuitRequested), fallback = std::move(startExitFallback)](bool quit) {
    if (!quit) return;
    notify();
    fallback();
  });
}

void revealWatchdogCheck(WindowShell& windows) {
  const QString main = QStringLiteral("main");
  if (!windows.exists(main) || windows.isVisible(main)) return;
  windows.show(main);
  windows.setFocus(main);
}

}  // namespace bramlyne
