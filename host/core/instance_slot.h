#pragma once
// Instance slots: which of eight lock files this process holds, and where its main window
// keeps its web data.
#include "core/platform_services.h"

#include <QString>
#include <memory>
#include <optional>

namespace bramlyne {

inline constexpr int kSlotCount = 8;    // slots 0..7 are backed by lock files
inline constexpr int kSharedSlot = 8;   // every instance that found no free slot

// <roaming>/com.bramlyne.native and <local>/com.bramlyne.native
std::optional<QString> appDataFolder(const KnownFolders& folders);
std::optional<QString> appLocalDataFolder(const KnownFolders& folders);

struct InstanceSlot {
  int number = kSharedSlot;
  std::unique_ptr<LockHandle> lock;  // held for the life of the process; null for slot 8
};

// The first of slot-0.lock .. slot-7.lock under <AppDataFolder>/instance-locks that opens;
// slot 8 when none does, the folder cannot be made, or the roaming folder is unknown.
InstanceSlot takeInstanceSlot(const KnownFolders& folders, LockOpener& opener);

// The web-view data folder of every window of the process. The engine locks its stores, so no
// two processes may share one: slot 0 keeps AppLocalDataFolder itself, slots 1 to 7
// <AppLocalDataFolder>/secondary-session-N. Slot 8, or an unknown local folder, has none:
// that process keeps its web data in memory only.
std::optional<QString> processDataFolder(int slot, const KnownFolders& folders);

}  // namespace bramlyne
