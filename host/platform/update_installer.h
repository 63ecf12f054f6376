#pragma once
// download_and_install_update on Linux: Qt Network for the transfer, a private folder for the
// file, an Ed25519 publisher signature instead of Authenticode, and a start of the very file
// that was checked.
//
// Signature carrier: the installer ends with a block of 96 bytes: the 64-byte Ed25519 signature,
// the installer's version as 16 bytes of text padded with NUL bytes, and the 16 bytes
// "BRAMLYNE-ED25519". The signature covers every byte before it followed by the version field,
// so the version cannot be changed without breaking it. A file without the block, whose
// signature does not match the publisher key, or whose version is not newer than the running
// host's, is not started. The key is compiled in (BRAMLYNE_UPDATE_PUBLIC_KEY); a test build
// (BRAMLYNE_UPDATE_TEST_KEY_FROM_ENV) reads it at run time from the PEM file named by
// $BRAMLYNE_UPDATE_TEST_PUBLIC_KEY. A build with neither installs nothing.
#include "core/host_services.h"
#include "core/update_download.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace bramlyne::platform {

inline constexpr char kSignatureMagic[] = "BRAMLYNE-ED25519";  // 16 bytes, no terminator used
inline constexpr int kSignatureSize = 64;
inline constexpr int kVersionFieldSize = 16;
inline constexpr int kSignatureBlockSize = kSignatureSize + kVersionFieldSize + 16;

// The signed version when `data` ends with a signature block whose signature verifies with the
// PEM public key `publicKeyPem`; nullopt otherwise. `data` must be writable scratch (a private
// mapping): the version field is moved next to the signed bytes in place.
std::optional<QString> verifySignedInstaller(unsigned char* data, std::size_t size, const QByteArray& publicKeyPem);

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
  FlightLimit flights_{1};  // one download at a time: each may take up to 1 GiB
};

}  // namespace bramlyne::platform
