#include "platform/image_saver.h"

#include "core/app_record.h"
#include "core/image_save.h"
#include "platform/http_get.h"
#include "platform/os_services.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bramlyne::platform {

namespace {

class XdgImageFolder final : public ImageFolder {
 public:
  std::optional<QString> prepare(QString* error) override {
    const std::optional<QString> folder = downloadsFolder();
    if (!folder) {
      *error = QStringLiteral("Neither the Downloads folder nor the home folder is known");
      return std::nullopt;
    }
    if (!XdgFolders().makePath(*folder, error)) return std::nullopt;
    return folder;
  }
};

// The file is made through the folder's descriptor, so a folder swapped for a link later
// cannot redirect the writes or the removal.
class PosixImageFile final : public ImageFile {
 public:
  ~PosixImageFile() override { closeAll(); }

  bool exists(const QString& folder, const QString& name) override {
    struct stat st {};
    return ::lstat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &st) == 0;
  }

  Created create(const QString& folder, const QString& name, QString* error) override {
    if (dir_ < 0) {
      dir_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir_ < 0) {
        *error = systemError(errno);
        return Created::Failed;
      }
    }
    const QByteArray encoded = QFile::encodeName(name);
    const int fd = ::openat(dir_, encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) return Created::Taken;
      *error = systemError(errno);
      return Created::Failed;
    }
    fd_ = fd;
    name_ = encoded;
    return Created::Yes;
  }

  std::optional<QString> write(const QByteArray& bytes) override { return writeAll(fd_, bytes); }

  std::optional<QString> finish() override {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return systemError(errno);
    return std::nullopt;
  }

  void discard() override {
    if (dir_ >= 0 && !name_.isEmpty()) ::unlinkat(dir_, name_.constData(), 0);
    name_.clear();
    closeAll();
  }

 private:
  void closeAll() {
    for (int* fd : {&fd_, &dir_})
      if (*fd >= 0) {
        ::close(*fd);
        *fd = -1;
      }
  }
  int dir_ = -1, fd_ = -1;
  QByteArray name_;
};

class FileManagerReveal final : public FileReveal {
 public:
  void reveal(const QString& path) override {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // No file manager on the bus, or an error: the file is saved all the same.
    QDBusConnection::sessionBus().send(call);
  }
};

}  // namespace

std::optional<QString> downloadsFolder() {
  const QString home = QDir::homePath();
  if (const std::optional<QString> config = xdgDir("XDG_CONFIG_HOME", ".config")) {
    QFile dirs(*config + QStringLiteral("/user-dirs.dirs"));
    if (dirs.open(QIODevice::ReadOnly))
      if (auto folder = downloadDirFromUserDirs(dirs.read(64 * 1024), home)) return QDir::cleanPath(*folder);
  }
  if (home.isEmpty() || !QDir::isAbsolutePath(home)) return std::nullopt;
  return QDir::cleanPath(home);
}

std::optional<QString> claimFreeName(const QString& folder, const QString& name, QString* error) {
  for (int n = 0;; ++n) {
    const QString path = folder + QLatin1Char('/') + numberedImageName(name, n);
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) {
      *error = systemError(errno);
      return std::nullopt;
    }
  }
}

struct NetworkImageSaver::Job {
  explicit Job(QNetworkAccessManager& network)
      : http(network, QtHttpGet::Redirects::HttpOrHttps), save(http, folder, file, reveal, timer) {}
  QtHttpGet http;
  XdgImageFolder folder;
  PosixImageFile file;
  FileManagerReveal reveal;
  QtStallTimer timer;
  ImageSave save;
};

NetworkImageSaver::NetworkImageSaver() : network_(std::make_unique<QNetworkAccessManager>()) {
  // http_proxy, https_proxy and no_proxy from the environment, as other desktop programs do.
  QNetworkProxyFactory::setUseSystemConfiguration(true);
}

NetworkImageSaver::~NetworkImageSaver() = default;

void NetworkImageSaver::saveToDownloads(const QString& url, ReplyFn done) {
  std::shared_ptr<void> place = flights_.begin();
  if (!place) return done(Reply::failure(tooManyImageSavesText()));
  auto owned = std::make_unique<Job>(*network_);
  Job* job = owned.get();
  jobs_.push_back(std::move(owned));
  job->save.run(url, [this, job, place, done = std::move(done)](Reply reply) mutable {
    place.reset();
    done(std::move(reply));
    // Not from inside the job's own call stack.
    QTimer::singleShot(0, network_.get(), [this, job] {
      std::erase_if(jobs_, [job](const std::unique_ptr<Job>& j) { return j.get() == job; });
    });
  });
}

void acceptPageDownload(QWebEngineDownloadRequest* download) {
  const QUrl url = download->url();
  const QString appOrigin = QString::fromUtf8(kAppOrigin.data(), qsizetype(kAppOrigin.size()));
  // Only an object URL of our origin, in a page whose top frame is ours: a frame of another
  // origin can make neither (a data: address could come from any frame, so none is taken).
  const bool ours = url.scheme() == QLatin1String("blob") && url.path().startsWith(appOrigin + QLatin1Char('/')) &&
                    download->page() && download->page()->url().toString().startsWith(appOrigin + QLatin1Char('/')) &&
                    !download->isSavePageDownload();
  // The page's suggested name: an image's or a CSV table's, nothing else.
  const std::optional<QString> name = pageDownloadFileName(download->suggestedFileName());
  const std::optional<QString> folder = downloadsFolder();
  QString error;
  if (!ours || !name || !folder || !XdgFolders().makePath(*folder, &error)) {
    download->cancel();
    return;
  }
  const std::optional<QString> path = claimFreeName(*folder, *name, &error);
  if (!path) {
    download->cancel();
    return;
  }
  // The empty file holds the name until the engine writes over it; a failed download removes it.
  const QString claimed = *path;
  QObject::connect(download, &QWebEngineDownloadRequest::stateChanged, download,
                   [claimed](QWebEngineDownloadRequest::DownloadState state) {
                     if (state == QWebEngineDownloadRequest::DownloadCancelled ||
                         state == QWebEngineDownloadRequest::DownloadInterrupted)
                       QFile::remove(claimed);
                   });
  download->setDownloadDirectory(*folder);
  download->setDownloadFileName(QFileInfo(claimed).fileName());
  download->accept();
}

}  // namespace bramlyne::platform
