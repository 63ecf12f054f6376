#pragma once
// Remote-control input on X11 through the XTEST extension, in pixels of the root window.
// Positions are held to the root window. Wheel notches are presses of buttons 4 (up) and 5
// (down). A character is typed as the Caps Lock state and the keyboard's Shift key allow; one no
// key produces goes through one spare keycode, remapped to it and put back a second after its
// last use (clients read the new map only when they get to it), or before any exit. Mouse
// buttons a window pressed go up when it goes (or the process ends) without releasing them.
#include "core/host_services.h"

#include <QList>

namespace bramlyne::platform {

// Puts a remapped spare keycode back and releases the buttons still held, now, from any
// thread, over a connection of its own: for the exits that skip destructors (quit_app, the
// tray's quit fallback).
void putBackInjectedInput();

class XTestInjector final : public InputInjector {
 public:
  XTestInjector() = default;
  ~XTestInjector() override;
  XTestInjector(const XTestInjector&) = delete;
  XTestInjector& operator=(const XTestInjector&) = delete;

  // Reads `event` as a RemoteInputEvent and acts it out; keys pressed are released before
  // it returns. Opens its own connection to $DISPLAY on first use.
  std::optional<QString> inject(const QJsonValue& event, const QString& label) override;
  void windowGone(const QString& label) override;

  struct Connection;

 private:
  Connection* connection_ = nullptr;  // null until first used; stays null when none opened
};

}  // namespace bramlyne::platform
