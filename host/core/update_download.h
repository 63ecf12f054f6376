#pragma once
// The installer download behind download_and_install_update: URL check, file name, progress,
// failure texts and the stall limit. The network, the file and the process start are small
// interfaces so that the whole sequence runs against fakes in tests.
//
// Sequence: check the URL and that this build can verify installers at all (nothing is sent
// otherwise) -> GET -> status and size check -> create the file -> for each chunk: write,
// count against the size cap, emit progress -> end of body: finish the file -> verify the
// signature and read the signed version -> refuse a version not newer than ours -> start the
// installer with "/P" "/UPDATE" "/R" -> end the process with exit code 0. Any failure calls
// `failed` once with its text, removes what was written, and stops.
#include "core/host_services.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace bramlyne {

inline constexpr std::chrono::milliseconds kUpdateStallTimeout{60'000};
inline constexpr const char* kDefaultInstallerName = "Bramlyne_Update.exe";
// No installer is larger, whatever the server announces.
inline constexpr std::uint64_t kMaxInstallerBytes = std::uint64_t(1) << 30;

QString invalidUpdateUrlText();  // "Invalid update URL"
QString stalledDownloadText();
QString unverifiedInstallerText();
QString noUpdateKeyText();  // "This build cannot install updates."
QString announcedTooLargeText(std::uint64_t announced);
QString bodyTooLargeText(std::uint64_t limit, bool announced);
QString notNewerText(const QString& offered, const QString& installed);
QString alreadyDownloadingText();  // "An update is already downloading"

// At most `most` runs at once: begin() answers a token while a place is free (the run holds its
// place until the last copy of the token goes), null otherwise. Tokens may outlive the limit.
class FlightLimit {
 public:
  explicit FlightLimit(int most) : state_(std::make_shared<State>(State{most, 0})) {}
  std::shared_ptr<void> begin();
  int running() const { return state_->running; }

 private:
  struct State {
    int most;
    int running;
  };
  std::shared_ptr<State> state_;
};

// Version order of the update check: parts split at ".", each its leading decimal digits (none:
// 0), missing parts 0. 1 when a is higher, -1 when lower, 0 when equal.
int compareVersions(const QString& a, const QString& b);

// Only "https://" exactly, in lower case.
bool isAcceptedUpdateUrl(const QString& url);

// The last segment of the URL's path as it stands (no query, no fragment, not decoded), or
// the default name when that is empty, "." or "..", too long for a file name, or holds a
// character a Windows file name may not hold.
QString installerFileName(const QString& url);

// "404 Not Found"; a code without a standard reason shows "<unknown status code>".
QString httpStatusText(int code);
QString downloadFailedText(int status);  // "Download failed (404 Not Found)"

// downloaded x 100 / total, truncated toward zero, not capped, saturating; -1 when total is 0.
std::int64_t progressPercent(std::uint64_t downloaded, std::uint64_t total);

struct UpdateDownloadProgress {
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  std::int64_t percent = -1;
  // JSON numbers are doubles: exact up to 2^53 bytes, far beyond any installer.
  QJsonObject toJson() const;
};

// One HTTP GET. After cancel() no handler is called again.
class UpdateTransport {
 public:
  struct Handlers {
    // The final response head (after redirects); `length` when the body length is exact.
    std::function<void(int status, std::optional<std::uint64_t> length)> head;
    std::function<void(const QByteArray& chunk)> chunk;
    std::function<void()> end;
    // Sending, the head or the body failed: the client's error text.
    std::function<void(const QString& error)> failed;
    // Optional: the connection is up and the request sent (before any head).
    std::function<void()> connected;
  };
  virtual ~UpdateTransport() = default;
  virtual void get(const QString& url, Handlers handlers) = 0;
  virtual void cancel() = 0;
  // A header of the final response head as received (empty when absent); valid from the head on.
  virtual QByteArray header(const QByteArray& name) const {
    Q_UNUSED(name);
    return {};
  }
};

// Where the installer goes and how it starts. Each call answers nullopt or the error text.
class InstallerTarget {
 public:
  virtual ~InstallerTarget() = default;
  virtual std::optional<QString> create(const QString& fileName) = 0;
  virtual std::optional<QString> write(const QByteArray& bytes) = 0;
  // The body has ended: no more writes.
  virtual std::optional<QString> finish() = 0;
  // False when this build has no publisher key: nothing could ever be verified.
  virtual bool canVerify() const = 0;
  // The version the publisher signed into the file, when its signature is valid.
  virtual std::optional<QString> verifiedVersion() = 0;
  // Starts the verified file, without waiting for it.
  virtual std::optional<QString> start(const QStringList& args) = 0;
  // Removes the file and its folder (after a failure); nothing when none was created.
  virtual void discard() = 0;
};

// Fires `expired` once when restart() was not called again within the interval.
class StallTimer {
 public:
  virtual ~StallTimer() = default;
  virtual void restart(std::chrono::milliseconds interval, std::function<void()> expired) = 0;
  virtual void stop() = 0;
};

class UpdateDownload {
 public:
  using ProgressSink = std::function<void(const QJsonValue&)>;
  // `installedVersion`: the running host's; only a newer installer starts.
  UpdateDownload(UpdateTransport& http, InstallerTarget& target, StallTimer& timer, ProcessControl& process,
                 ProgressSink progress, QString installedVersion,
                 std::chrono::milliseconds stallTimeout = kUpdateStallTimeout);

  // Runs the whole sequence once. `failed` is called at most once; on success the process
  // ends through ProcessControl and nothing answers.
  void run(const QString& url, std::function<void(QString error)> failed);
  bool finished() const { return done_; }

 private:
  void armStallTimer();
  void onHead(int status, std::optional<std::uint64_t> length);
  void onChunk(const QByteArray& chunk);
  void onEnd();
  void fail(const QString& error);

  UpdateTransport& http_;
  InstallerTarget& target_;
  StallTimer& timer_;
  ProcessControl& process_;
  ProgressSink progress_;
  QString installedVersion_;
  std::chrono::milliseconds stallTimeout_;
  std::function<void(QString)> failed_;
  QString fileName_;
  UpdateDownloadProgress state_;
  std::uint64_t limit_ = kMaxInstallerBytes;
  bool announced_ = false;
  bool created_ = false;
  bool headSeen_ = false;
  bool done_ = false;
};

}  // namespace bramlyne
