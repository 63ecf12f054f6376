#include "platform/x11_window_state.h"

#include <QGuiApplication>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace bramlyne::platform {

namespace {

Display* x11Display() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

// Adds a state atom to the window's own _NET_WM_STATE, which the window manager reads when it
// takes the window on.
void appendState(Display* display, ::Window id, Atom state, Atom wanted) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool present = false;
  if (XGetWindowProperty(display, id, state, 0, 1024, False, XA_ATOM, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && format == 32; ++i) present = present || atoms[i] == wanted;
    XFree(data);
  }
  // Qt merges its own states into what is already there when it maps the window.
  if (!present) {
    XChangeProperty(display, id, state, XA_ATOM, 32, PropModeAppend, reinterpret_cast<const unsigned char*>(&wanted),
                    1);
    XFlush(display);
  }
}

}  // namespace

void markSkipTaskbar(QWidget* window) {
  Display* display = x11Display();
  if (!display || !window) return;
  appendState(display, static_cast<::Window>(window->winId()), XInternAtom(display, "_NET_WM_STATE", False),
              XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False));
}

// Qt's alert is lost when it comes before the window manager has taken the window on, and it
// then refuses every later alert until the window is activated: the state is asked for here.
bool demandAttention(QWidget* window) {
  Display* display = x11Display();
  if (!display || !window) return false;
  const auto id = static_cast<::Window>(window->winId());
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom attention = XInternAtom(display, "_NET_WM_STATE_DEMANDS_ATTENTION", False);
  // Not managed yet: the window manager reads the state when it maps the window.
  appendState(display, id, state, attention);
  // Managed: only a request to the window manager changes the state.
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = id;
  event.xclient.message_type = state;
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // add
  event.xclient.data.l[1] = static_cast<long>(attention);
  event.xclient.data.l[3] = 1;  // from an application
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
  return true;
}

}  // namespace bramlyne::platform
