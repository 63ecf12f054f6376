#pragma once
// One account per instance: the process holds at most one account's lock file open, and no
// other process (nor a second open in this one) can take it while it does.
#include "core/platform_services.h"

#include <QString>
#include <memory>
#include <mutex>
#include <optional>

namespace bramlyne {

// The lock file's base name for a user name: full Unicode lowercasing, then only ASCII
// letters, digits, '_' and '-' are kept. "Alice", "alice" and "a.l.i.c.e" are one account.
QString loginLockName(const QString& username);

class SessionLock {
 public:
  SessionLock(const KnownFolders& folders, LockOpener& opener) : folders_(folders), opener_(opener) {}

  struct Acquired {
    bool held = false;             // this process now holds the account
    std::optional<QString> error;  // "Invalid username" or a folder failure; held is then false
  };

  // Opens <AppDataFolder>/session-locks/<name>.lock. On success a lock held before (another
  // account, or none) is released; when the open fails the earlier lock stays held. Taking
  // again the account this process holds fails too, since its own open excludes the new one.
  Acquired acquire(const QString& username);
  void release();
  bool holding() const;

 private:
  const KnownFolders& folders_;
  LockOpener& opener_;
  mutable std::mutex mutex_;
  std::unique_ptr<LockHandle> held_;
};

}  // namespace bramlyne
