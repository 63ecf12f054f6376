#include "platform/update_installer.h"

#include "platform/http_get.h"
#include "platform/os_services.h"

#include "core/app_record.h"
#include "update_public_key.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QTimer>
#include <QUrl>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bramlyne::platform {

namespace {

// The publisher's key, or nothing when this build has none.
QByteArray publisherKeyPem() {
  if (kUpdatePublicKeyPem[0] != '\0') return QByteArray(kUpdatePublicKeyPem);
#ifdef BRAMLYNE_UPDATE_TEST_KEY_FROM_ENV
  const QByteArray file = qgetenv("BRAMLYNE_UPDATE_TEST_PUBLIC_KEY");
  if (!file.isEmpty()) {
    QFile f(QFile::decodeName(file));
    if (f.open(QIODevice::ReadOnly)) return f.read(64 * 1024);
  }
#endif
  return {};
}

EVP_PKEY* readPublisherKey(const QByteArray& pem) {
  if (pem.isEmpty()) return nullptr;
  BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
  if (!bio) return nullptr;
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (key && EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
    EVP_PKEY_free(key);
    return nullptr;
  }
  return key;
}

// Every descriptor from 3 up is closed when the installer starts. close_range is missing on
// older kernels (or lacks CLOSE_RANGE_CLOEXEC): then each one by one, up to the limit read
// before the fork. Only async-signal-safe calls: this runs in the child.
void closeOnExecFrom3(int limit) {
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  for (int fd = 3; fd < limit; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

int descriptorLimit() {
  struct rlimit rl {};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur > (1u << 20)) return 1 << 20;
  return static_cast<int>(rl.rlim_cur);
}

// The user's private runtime folder when there is one, else the temporary folder.
QByteArray downloadBase() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(runtime))) {
    struct stat st{};
    if (::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) return runtime;
  }
  return QFile::encodeName(QDir::tempPath());
}

// The installer in a fresh folder that only this user can enter (mkdtemp makes it 0700), so no
// other account can plant, replace or read it. After the download the file is reopened read
// only and made read-and-execute only; the check and the start both go through that
// descriptor, so the bytes started are the bytes checked.
class FileTarget final : public InstallerTarget {
 public:
  FileTarget() : key_(publisherKeyPem()) {}
  ~FileTarget() override { closeAll(); }

  bool canVerify() const override {
    EVP_PKEY* key = readPublisherKey(key_);
    EVP_PKEY_free(key);
    return key != nullptr;
  }

  void discard() override {
    if (dir_ >= 0 && !name_.isEmpty()) ::unlinkat(dir_, name_.constData(), 0);
    closeAll();
    if (!dirPath_.isEmpty()) ::rmdir(dirPath_.constData());
    dirPath_.clear();
  }

  std::optional<QString> create(const QString& fileName) override {
    QByteArray dir = downloadBase() + "/bramlyne-update-XXXXXX";
    if (!::mkdtemp(dir.data())) return systemError(errno);
    dirPath_ = dir;
    name_ = QFile::encodeName(fileName);
    dir_ = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_ < 0) return systemError(errno);
    write_ = ::openat(dir_, name_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (write_ < 0) return systemError(errno);
    return std::nullopt;
  }

  std::optional<QString> write(const QByteArray& bytes) override { return writeAll(write_, bytes); }

  std::optional<QString> finish() override {
    read_ = ::openat(dir_, name_.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (read_ < 0) return systemError(errno);
    struct stat a{}, b{};
    if (::fstat(write_, &a) != 0 || ::fstat(read_, &b) != 0) return systemError(errno);
    if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) return unverifiedInstallerText();
    if (::fchmod(read_, 0500) != 0) return systemError(errno);
    // No descriptor open for writing may remain, or the start fails with "text file busy".
    if (::close(write_) != 0) {
      write_ = -1;
      return systemError(errno);
    }
    write_ = -1;
    return std::nullopt;
  }

  std::optional<QString> verifiedVersion() override {
    struct stat st{};
    if (read_ < 0 || ::fstat(read_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size < static_cast<std::size_t>(kSignatureBlockSize)) return std::nullopt;
    // Private and writable: changes stay in this process's copy of the touched pages.
    void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, read_, 0);
    if (map == MAP_FAILED) return std::nullopt;
    auto version = verifySignedInstaller(static_cast<unsigned char*>(map), size, key_);
    ::munmap(map, size);
    return version;
  }

  std::optional<QString> start(const QStringList& args) override {
    // Everything the child needs is prepared here: after fork only async-signal-safe calls.
    QByteArray path = dirPath_ + '/' + name_;
    std::vector<QByteArray> storage{path};
    for (const QString& a : args) storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return systemError(errno);
    const int fd = read_;
    const int limit = descriptorLimit();
    const pid_t pid = ::fork();
    if (pid < 0) {
      const int e = errno;
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
      return systemError(e);
    }
    if (pid == 0) {
      // The installer outlives the host: its own session, default signals, and no descriptor
      // of the host (lock files above all) beyond the standard three and its own file.
      ::setsid();
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      struct sigaction dfl{};
      dfl.sa_handler = SIG_DFL;
      for (int s = 1; s < NSIG; ++s) ::sigaction(s, &dfl, nullptr);
      closeOnExecFrom3(limit);
      // A script's interpreter reads it through /dev/fd, so this one descriptor stays.
      ::fcntl(fd, F_SETFD, 0);
      ::fexecve(fd, argv.data(), environ);
      const int e = errno;
      [[maybe_unused]] ssize_t w = ::write(pipeFds[1], &e, sizeof e);
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    int childError = 0;
    ssize_t n;
    do n = ::read(pipeFds[0], &childError, sizeof childError);
    while (n < 0 && errno == EINTR);
    ::close(pipeFds[0]);
    if (n == static_cast<ssize_t>(sizeof childError)) {
      ::waitpid(pid, nullptr, 0);
      return systemError(childError);
    }
    return std::nullopt;
  }

 private:
  void closeAll() {
    for (int* fd : {&write_, &read_, &dir_})
      if (*fd >= 0) {
        ::close(*fd);
        *fd = -1;
      }
  }

  QByteArray key_;
  QByteArray dirPath_, name_;
  int dir_ = -1, write_ = -1, read_ = -1;
};

}  // namespace

std::optional<QString> verifySignedInstaller(unsigned char* data, std::size_t size, const QByteArray& publicKeyPem) {
  if (size < static_cast<std::size_t>(kSignatureBlockSize)) return std::nullopt;
  unsigned char* block = data + size - kSignatureBlockSize;
  if (std::memcmp(block + kSignatureSize + kVersionFieldSize, kSignatureMagic, 16) != 0) return std::nullopt;

  // The version: printable text, then NUL bytes only.
  const unsigned char* field = block + kSignatureSize;
  int length = 0;
  while (length < kVersionFieldSize && field[length] != 0) ++length;
  if (length == 0) return std::nullopt;
  for (int i = 0; i < kVersionFieldSize; ++i) {
    const unsigned char c = field[i];
    const bool text =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' || c == '+';
    if (i < length ? !text : c != 0) return std::nullopt;
  }
  const QString version = QString::fromLatin1(reinterpret_cast<const char*>(field), length);

  // Signed message: the bytes before the signature, then the version field. The field is
  // copied over the signature's place so the message is one run of bytes.
  unsigned char signature[kSignatureSize];
  std::memcpy(signature, block, kSignatureSize);
  std::memmove(block, field, kVersionFieldSize);
  const std::size_t messageSize = size - kSignatureBlockSize + kVersionFieldSize;

  EVP_PKEY* key = readPublisherKey(publicKeyPem);
  if (!key) return std::nullopt;
  bool ok = false;
  if (EVP_MD_CTX* ctx = EVP_MD_CTX_new()) {
    ok = EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
         EVP_DigestVerify(ctx, signature, kSignatureSize, data, messageSize) == 1;
    EVP_MD_CTX_free(ctx);
  }
  EVP_PKEY_free(key);
  if (!ok) return std::nullopt;
  return version;
}

struct NetworkUpdateInstaller::Job {
  Job(QNetworkAccessManager& network, ProcessControl& process, std::function<void(const QJsonValue&)> progress)
      : http(network, QtHttpGet::Redirects::NoDowngrade),
        download(http, target, timer, process, std::move(progress),
                 QString::fromUtf8(kVersion.data(), qsizetype(kVersion.size()))) {}
  QtHttpGet http;
  FileTarget target;
  QtStallTimer timer;
  UpdateDownload download;
};

NetworkUpdateInstaller::NetworkUpdateInstaller(std::function<void(const QJsonValue&)> progress, ProcessControl& process)
    : progress_(std::move(progress)), process_(process), network_(std::make_unique<QNetworkAccessManager>()) {
  // http_proxy, https_proxy and no_proxy from the environment, as other desktop programs do.
  QNetworkProxyFactory::setUseSystemConfiguration(true);
}

NetworkUpdateInstaller::~NetworkUpdateInstaller() = default;

void NetworkUpdateInstaller::downloadAndInstall(const QString& url, std::function<void(QString)> failed) {
  std::shared_ptr<void> place = flights_.begin();
  if (!place) return failed(alreadyDownloadingText());
  auto owned = std::make_unique<Job>(*network_, process_, progress_);
  Job* job = owned.get();
  jobs_.push_back(std::move(owned));
  job->download.run(url, [this, job, place, failed = std::move(failed)](QString error) mutable {
    place.reset();  // a new try may start from this answer on
    failed(std::move(error));
    // Not from inside the job's own call stack.
    QTimer::singleShot(0, network_.get(), [this, job] {
      std::erase_if(jobs_, [job](const std::unique_ptr<Job>& j) { return j.get() == job; });
    });
  });
}

}  // namespace bramlyne::platform
