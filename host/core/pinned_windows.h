#pragma once
// Windows pinned above all others, by label, and the focus policy that keeps them there.
#include "core/host_services.h"

#include <QString>
#include <mutex>
#include <set>
#include <vector>

namespace bramlyne {

class PinnedWindows {
 public:
  // Adds or removes `label`, then sets that window on top or not (a failure is ignored).
  void setPinned(WindowShell& windows, const QString& label, bool pinned);
  void forget(const QString& label);
  bool isPinned(const QString& label) const;
  std::vector<QString> snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::set<QString> labels_;
};

struct WindowEvent {
  enum class Kind { Focused, Destroyed, Other };
  Kind kind = Kind::Other;
  bool focused = false;  // for Focused: gained (true) or lost (false)
};

// The window-event listener. A destroyed window leaves the set. On a focus change a pinned
// window is set on top again and an unpinned one that lost focus is set not on top; on a gain
// every other pinned window that still exists is set not on top and then on top, so it stays
// above the newly focused one. `pinned` may be null (nothing is pinned then).
void handleWindowEvent(PinnedWindows* pinned, WindowShell& windows, const QString& label, const WindowEvent& event);

}  // namespace bramlyne
