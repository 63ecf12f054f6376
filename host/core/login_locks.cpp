/*
 * Keeps one account's lock file open for this process and swaps it when another account is
 * acquired. The mutex covers held_ only; folder creation and file opening happen outside it.
 */
#include "core/login_locks.h"

#include "core/instance_slot.h"

namespace bramlyne {

QString loginLockName(const QString& username) {
  QString out;
  for (const QChar c : username.toLower()) {
    const char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-') out.append(c);
  }
  return out;
}

SessionLock::Acquired SessionLock::acquire(const QString& username) {
  const QString name = loginLockName(username);
  if (name.isEmpty()) return {false, QStringLiteral("Invalid username")};
  const auto app = appDataFolder(folders_);
  if (!app) return {false, QStringLiteral("unknown path: the application data folder could not be determined")};
  const QString dir = *app + QStringLiteral("/session-locks");
  QString error;
  if (!folders_.makePath(dir, &error))
    return {false, error.isEmpty() ? QStringLiteral("could not create %1").arg(dir) : error};

  // Opened before taking the mutex: it guards only the exchange of handles.
  auto handle = opener_.openExclusive(dir + QLatin1Char('/') + name + QStringLiteral(".lock"));
  // No error text here: the open failed, and held_ has not been touched, so the earlier account
  // stays locked.
  if (!handle) return {false, std::nullopt};
  std::unique_ptr<LockHandle> previous;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // The old handle moves to a variable declared outside the guarded block, so it is closed after
    // the mutex is released.
    previous = std::move(held_);
    held_ = std::move(handle);
  }
  return {true, std::nullopt};
}

void SessionLock::release() {
  // Declared before the guard, hence destroyed after it: the handle closes with the mutex already
  // unlocked.
  std::unique_ptr<LockHandle> previous;
  std::lock_guard<std::mutex> guard(mutex_);
  previous = std::move(held_);
}

bool SessionLock::holding() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return held_ != nullptr;
}

}  // namespace bramlyne
