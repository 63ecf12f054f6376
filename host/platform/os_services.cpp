#include "platform/os_services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bramlyne::platform {

namespace {
class FdLock final : public LockHandle {
 public:
  explicit FdLock(int fd) : fd_(fd) {}
  ~FdLock() override { ::close(fd_); }

 private:
  int fd_;
};
}  // namespace

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

std::optional<QString> writeAll(int fd, const QByteArray& bytes) {
  const char* p = bytes.constData();
  std::size_t left = static_cast<std::size_t>(bytes.size());
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError(errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

std::unique_ptr<LockHandle> OfdLockOpener::openExclusive(const QString& path, QString* error) {
  const QByteArray native = QFile::encodeName(path);
  // Never blocks and never follows a link: a FIFO planted in the lock folder would hold an
  // open for writing until some reader came, and a link would lock (and empty) its target.
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0644);
  if (fd < 0) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (error) *error = QStringLiteral("%1 is not a regular file").arg(path);
    ::close(fd);
    return nullptr;
  }
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;  // the whole file
  if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return nullptr;
  }
  // Empty it only once it is ours, so a held file is never touched.
  if (::ftruncate(fd, 0) != 0) {
    // The lock is held; an untruncated, always-empty file is no reason to give it up.
  }
  return std::make_unique<FdLock>(fd);
}

std::optional<QString> xdgDir(const char* variable, const char* homeFallback) {
  const QByteArray value = qgetenv(variable);
  if (!value.isEmpty()) {
    const QString dir = QFile::decodeName(value);
    if (QDir::isAbsolutePath(dir)) return QDir::cleanPath(dir);
  }
  const QByteArray home = qgetenv("HOME");
  if (home.isEmpty()) return std::nullopt;
  const QString h = QFile::decodeName(home);
  if (!QDir::isAbsolutePath(h)) return std::nullopt;
  return QDir::cleanPath(h + QLatin1Char('/') + QLatin1String(homeFallback));
}

std::optional<QString> XdgFolders::roamingAppData() const { return xdgDir("XDG_CONFIG_HOME", ".config"); }
std::optional<QString> XdgFolders::localAppData() const { return xdgDir("XDG_DATA_HOME", ".local/share"); }

bool XdgFolders::makePath(const QString& path, QString* error) const {
  if (QDir().mkpath(path) && QFileInfo(path).isDir()) return true;
  if (error) *error = QStringLiteral("cannot create folder %1").arg(path);
  return false;
}

}  // namespace bramlyne::platform
