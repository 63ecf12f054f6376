#pragma once
// save_image_to_downloads on Linux: Qt Network for the transfer, the XDG Downloads folder,
// exclusive creation of each file, and org.freedesktop.FileManager1 to show it.
#include "core/host_services.h"
#include "core/image_save.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QWebEngineDownloadRequest;

namespace bramlyne::platform {

// XDG_DOWNLOAD_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else the home folder; nullopt when
// neither is known.
std::optional<QString> downloadsFolder();

// Claims `name` in `folder` with an empty file under the first free numbered name (never
// replacing an entry) and answers its full path, or nullopt with `error` set.
std::optional<QString> claimFreeName(const QString& folder, const QString& name, QString* error);

class NetworkImageSaver final : public ImageSaver {
 public:
  NetworkImageSaver();
  ~NetworkImageSaver() override;

  void saveToDownloads(const QString& url, ReplyFn done) override;

 private:
  struct Job;
  std::unique_ptr<QNetworkAccessManager> network_;
  std::vector<std::unique_ptr<Job>> jobs_;
  FlightLimit flights_{kMaxImageSavesAtOnce};
};

// A download an app page itself starts (an object URL of our origin saved by a link) goes to
// the Downloads folder under a free name; any other download is refused.
void acceptPageDownload(QWebEngineDownloadRequest* download);

}  // namespace bramlyne::platform
