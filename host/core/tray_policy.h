#pragma once
// The tray icon's behaviour, apart from the toolkit: which pointer events reveal the main
// window, what the two menu items do, the reveal watchdog's check and the tray's quit flow.
#include "core/host_services.h"

#include <QString>
#include <array>
#include <chrono>
#include <functional>

namespace bramlyne {

inline constexpr char kTrayTooltip[] = "Bramlyne";

struct TrayMenuItem {
  const char* id;
  const char* text;
};
// Top to bottom; no separator, icons, check marks or accelerators.
inline constexpr std::array<TrayMenuItem, 2> kTrayMenu = {{{"show", "Open Bramlyne"}, {"quit", "Quit"}}};

// Pointer events on the icon as the tray host reports them.
enum class TrayPointerKind { Click, DoubleClick, Enter, Move, Leave };
enum class TrayButton { Left, Right, Middle };
enum class TrayButtonState { Down, Up };
struct TrayPointerEvent {
  TrayPointerKind kind = TrayPointerKind::Click;
  TrayButton button = TrayButton::Left;
  TrayButtonState state = TrayButtonState::Up;
};

// Only the release of the left button means anything: it reveals the main window. The menu
// opens on the context click, which the tray host handles itself.
bool trayEventRevealsMain(const TrayPointerEvent& event);

// What the toolkit reports for a finished click on the icon (a tray host sends the click
// once it is complete, so each is a release).
enum class TrayActivation { Primary, Context, DoubleClick, Middle, Unknown };
TrayPointerEvent trayPointerEventFor(TrayActivation activation);

void handleTrayIconEvent(const TrayPointerEvent& event, WindowShell& windows);

// "quit" starts `startQuitFlow` (which must not wait for the user), "show" reveals the
// main window, any other id does nothing. Ids are compared exactly.
void handleTrayMenuEvent(const QString& itemId, WindowShell& windows, const std::function<void()>& startQuitFlow);

// The tray's quit: ask; on Quit tell the pages ("quit-requested") and start the fallback
// that ends the process 3 seconds later, even when the emit failed. Cancel changes nothing.
inline constexpr std::chrono::seconds kQuitFallbackDelay{3};
void trayQuitFlow(QuitDialog& dialog, std::function<void()> emitQuitRequested,
                  std::function<void()> startExitFallback);

// The reveal watchdog looks once, this long after setup: a main window still hidden is shown
// and focused (not unminimised, always-on-top untouched). A minimised window counts as visible.
inline constexpr std::chrono::seconds kRevealWatchdogDelay{12};
void revealWatchdogCheck(WindowShell& windows);

}  // namespace bramlyne
