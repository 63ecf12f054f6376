#pragma once
// The real operating-system services behind the core's interfaces.
#include "core/platform_services.h"

namespace bramlyne::platform {

// Exclusive open as an OFD write lock on the whole file: the open descriptor is the lock, it
// conflicts with other opens in this process too, and O_CLOEXEC keeps it out of children.
class OfdLockOpener final : public LockOpener {
 public:
  std::unique_ptr<LockHandle> openExclusive(const QString& path, QString* error = nullptr) override;
};

// XDG base directories: $XDG_CONFIG_HOME (roaming) and $XDG_DATA_HOME (local), with the
// standard defaults under $HOME; relative values are ignored, as the XDG rules say.
class XdgFolders final : public KnownFolders {
 public:
  std::optional<QString> roamingAppData() const override;
  std::optional<QString> localAppData() const override;
  bool makePath(const QString& path, QString* error = nullptr) const override;
};

// The system's text for an errno value.
QString systemError(int error);

// Writes all of `bytes` to `fd` (retrying short and interrupted writes); the error text on failure.
std::optional<QString> writeAll(int fd, const QByteArray& bytes);

// Resolves one XDG variable: its value when absolute, else $HOME + fallback, else nullopt.
std::optional<QString> xdgDir(const char* variable, const char* homeFallback);

}  // namespace bramlyne::platform
