#pragma once
// The native "Quit Bramlyne" box: a warning with the buttons "Quit" (the default) and
// "Cancel". It opens without blocking the event loop, so every window's commands are still
// answered while it is up, and answers its caller once.
#include "core/host_services.h"

namespace bramlyne::platform {

inline constexpr char kQuitDialogTitle[] = "Quit Bramlyne";
inline constexpr char kQuitDialogMessage[] = "Quit Bramlyne? Any open DM, room, and pop-out windows will be closed.";

// Each ask() opens a box of its own, attached to no window. `done(true)` only for "Quit";
// Escape, the close control, a box that cannot be shown or one destroyed unanswered give false.
class NativeQuitDialog final : public QuitDialog {
 public:
  void ask(std::function<void(bool quit)> done) override;
};

}  // namespace bramlyne::platform
