#pragma once
// Window-manager states that Qt does not set itself on X11.
class QWidget;

namespace bramlyne::platform {

// Adds _NET_WM_STATE_SKIP_TASKBAR to a window that is not mapped yet; the window manager reads
// it when the window maps. Does nothing off X11.
void markSkipTaskbar(QWidget* window);

// Asks the window manager to mark a window as wanting attention (_NET_WM_STATE_DEMANDS_ATTENTION),
// also when the window is not managed yet. False off X11 (the caller falls back to Qt's alert).
bool demandAttention(QWidget* window);

}  // namespace bramlyne::platform
