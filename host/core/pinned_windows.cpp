/*
 * Keeps a mutex-guarded set of pinned window labels and reapplies their on-top state as window
 * events arrive. setPinned and forget change the set; handleWindowEvent works from a snapshot, so
 * its window calls run without the mutex.
 */
#include "core/pinned_windows.h"

#include <algorithm>

namespace bramlyne {

void PinnedWindows::setPinned(WindowShell& windows, const QString& label, bool pinned) {
  // Held over both the set change and the window call, so two threads pinning and unpinning one
  // label cannot leave the set and the window disagreeing.
  std::lock_guard<std::mutex> guard(mutex_);
  if (pinned)
    labels_.insert(label);
  else
    labels_.erase(label);
  // Setting on top never raises a focus event, so holding the mutex here cannot deadlock.
  windows.setAlwaysOnTop(label, pinned);
}

void PinnedWindows::forget(const QString& label) {
  std::lock_guard<std::mutex> guard(mutex_);
  labels_.erase(label);
}

bool PinnedWindows::isPinned(const QString& label) const {
  std::lock_guard<std::mutex> guard(mutex_);
  return labels_.count(label) != 0;
}

std::vector<QString> PinnedWindows::snapshot() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return {labels_.begin(), labels_.end()};
}

void handleWindowEvent(PinnedWindows* pinned, WindowShell& windows, const QString& label, const WindowEvent& event) {
  switch (event.kind) {
    case WindowEvent::Kind::Destroyed:
      if (pinned) pinned->forget(label);
      return;
    case WindowEvent::Kind::Other:
      return;
    case WindowEvent::Kind::Focused:
      break;
  }
  const std::vector<QString> list = pinned ? pinned->snapshot() : std::vector<QString>{};
  const bool isPinned = std::find(list.begin(), list.end(), label) != list.end();
  if (isPinned) {
    windows.setAlwaysOnTop(label, true);
    // A pinned window that lost focus only needed its own state renewed.
    if (!event.focused) return;
  } else if (!event.focused) {
    windows.setAlwaysOnTop(label, false);
    return;
  }
  for (const QString& other : list) {
    // The snapshot may name windows that have since gone.
    if (other == label || !windows.exists(other)) continue;
    windows.setAlwaysOnTop(other, false);
    windows.setAlwaysOnTop(other, true);
  }
}

}  // namespace bramlyne
