#pragma once
// download_and_install_update on Linux: Qt Network for the transfer, a private folder for the
// file, an Ed25519 publisher signature instead of Authenticode, and a start of the very file
// that was checked.
//
// Signature carrier: the installer ends with a block of 80 bytes, the 64-byte Ed25519
// signature followed by the 16 bytes "BRAMLYNE-ED25519". The signature covers every byte before
// that block. A file without the block, or whose signature does not match the publisher key
// compiled in (BRAMLYNE_UPDATE_PUBLIC_KEY), is not started.
#include "core/host_services.h"
#include "core/update_download.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;

namespace bramlyne::platform {

inline constexpr char kSignatureMagic[] = "BRAMLYNE-ED25519";  // 16 bytes, no terminator used
inline constexpr int kSignatureSize = 64;
inline constexpr int kSignatureBlockSize = kSignatureSize + 16;

// True when `data` ends with a signature block whose signature over the bytes before it
// verifies with the PEM public key `publicKeyPem`.
bool verifySignedInstaller(const unsigned char* data, std::size_t size, const char* publicKeyPem);

class NetworkUpdateInstaller final : public UpdateInstaller {
 public:
  // `progress` receives each UpdateDownloadProgress (the host broadcasts it to every window as
  // "update-download-progress"); `process` ends the host once the installer has started.
  NetworkUpdateInstaller(std::function<void(const QJsonValue&)> progress, ProcessControl& process);
  ~NetworkUpdateInstaller() override;

  void downloadAndInstall(const QString& url, std::function<void(QString error)> failed) override;

 private:
  struct Job;
  std::function<void(const QJsonValue&)> progress_;
  ProcessControl& process_;
  std::unique_ptr<QNetworkAccessManager> network_;
  std::vector<std::unique_ptr<Job>> jobs_;
};

}  // namespace bramlyne::platform
