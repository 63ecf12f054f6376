/*
 * Claims one of the numbered lock files for this process and derives its data folder from the
 * number. takeInstanceSlot works under the roaming folder, while processDataFolder takes the slot
 * number and builds on the local one. The returned lock handle is what keeps the slot taken, so it
 * must not be dropped early.
 */
#include "core/instance_slot.h"

#include "core/app_record.h"

namespace bramlyne {

namespace {
QString identifier() { return QString::fromUtf8(kIdentifier.data(), qsizetype(kIdentifier.size())); }
QString join(const QString& a, const QString& b) { return a.endsWith(QLatin1Char('/')) ? a + b : a + QLatin1Char('/') + b; }
}  // namespace

std::optional<QString> appDataFolder(const KnownFolders& folders) {
  auto base = folders.roamingAppData();
  if (!base || base->isEmpty()) return std::nullopt;
  return join(*base, identifier());
}

std::optional<QString> appLocalDataFolder(const KnownFolders& folders) {
  auto base = folders.localAppData();
  if (!base || base->isEmpty()) return std::nullopt;
  return join(*base, identifier());
}

InstanceSlot takeInstanceSlot(const KnownFolders& folders, LockOpener& opener) {
  // Starts as the shared slot without a lock, so each early return, and a loop that finds nothing
  // free, reports slot 8.
  InstanceSlot result;
  const auto app = appDataFolder(folders);
  if (!app) return result;
  const QString dir = join(*app, QStringLiteral("instance-locks"));
  if (!folders.makePath(dir)) return result;
  for (int n = 0; n < kSlotCount; ++n) {
    if (auto lock = opener.openExclusive(join(dir, QStringLiteral("slot-%1.lock").arg(n)))) {
      result.number = n;
      result.lock = std::move(lock);
      return result;
    }
  }
  return result;
}

std::optional<QString> processDataFolder(int slot, const KnownFolders& folders) {
  if (slot < 0 || slot >= kSlotCount) return std::nullopt;
  const auto local = appLocalDataFolder(folders);
  if (!local || slot == 0) return local;
  return join(*local, QStringLiteral("secondary-session-%1").arg(slot));
}

}  // namespace bramlyne
