#pragma once
// Small interfaces over the operating system, so the host's logic runs against fakes in tests.
#include <QString>
#include <memory>
#include <optional>

namespace bramlyne {

// An exclusively opened file. The open handle is the lock; destroying it releases the lock.
class LockHandle {
 public:
  virtual ~LockHandle() = default;
};

class LockOpener {
 public:
  virtual ~LockOpener() = default;
  // Opens `path` for writing with no sharing, creating it when missing and emptying it once
  // held. nullptr when another open holds it or the open fails (`error` says why).
  virtual std::unique_ptr<LockHandle> openExclusive(const QString& path, QString* error = nullptr) = 0;
};

class KnownFolders {
 public:
  virtual ~KnownFolders() = default;
  // Roaming application data (per-user configuration); nullopt when it cannot be determined.
  virtual std::optional<QString> roamingAppData() const = 0;
  // Local application data (per-user data); nullopt when it cannot be determined.
  virtual std::optional<QString> localAppData() const = 0;
  // Creates a folder with all missing parents; false on failure (`error` says why).
  virtual bool makePath(const QString& path, QString* error = nullptr) const = 0;
};

}  // namespace bramlyne
