#pragma once
// save_image_to_downloads: URL check, file type, file name, free-name search and limits, with
// the network, the folder, the file and the file manager behind small interfaces so that the
// whole sequence runs against fakes in tests.
//
// Sequence: check the URL (nothing is sent otherwise) -> GET, bounded by a connect limit and
// then a stall limit -> status and announced-size check -> extension from the type, base name
// from the URL as given -> prepare the folder -> create the first free name exclusively (a name
// taken meanwhile moves on to the next number) -> write each chunk as it arrives, counted
// against the size cap -> end of body: finish the file, reveal it, answer its path. Any failure
// answers its text once, removes the partial file, and stops.
#include "core/host_services.h"
#include "core/update_download.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

namespace bramlyne {

inline constexpr std::chrono::milliseconds kImageConnectTimeout{30'000};
inline constexpr std::chrono::milliseconds kImageStallTimeout = kUpdateStallTimeout;
inline constexpr std::uint64_t kMaxImageBytes = std::uint64_t(100) << 20;
// Longest name before numbering; far below the 255 bytes of a file name.
inline constexpr qsizetype kMaxImageNameLength = 180;

QString unsupportedImageUrlText();   // "Unsupported image URL"
QString unsupportedImageTypeText();  // "Unsupported image type"
QString imageConnectTimeoutText();
QString imageTooLargeText(std::optional<std::uint64_t> announced);
// Saves running at once; one more is refused with tooManyImageSavesText().
inline constexpr int kMaxImageSavesAtOnce = 4;
QString tooManyImageSavesText();

// Only "https://" or "http://" exactly, in lower case.
bool isAcceptedImageUrl(const QString& url);

// The extension for a Content-Type header as received ("png", "jpg", ...), or empty.
QString imageExtensionForType(const QByteArray& contentType);

// Whether `extension` (without its dot, any letter case) names an image type: one of the type
// table's, or "jpeg".
bool isImageExtension(const QString& extension);

// The file name for `url` (the text as received) answered with `extension` (maybe empty):
// the last path segment, only safe characters, trimmed, "image" when empty, the extension
// appended when the name has none or ends in one that is no image's (nullopt then when the
// type gave none: no file may end in another extension). Never longer than kMaxImageNameLength.
std::optional<QString> imageFileName(const QString& url, const QString& extension);

// The file name for a download a page of ours hands over, from the name it suggests: a CSV
// file keeps its name (safe characters only), anything else follows imageFileName without a
// type. Never longer than kMaxImageNameLength.
std::optional<QString> pageDownloadFileName(const QString& suggested);

// The n-th candidate for `name`: n = 0 is the name itself, then "stem (n).ext".
QString numberedImageName(const QString& name, int n);

// XDG_DOWNLOAD_DIR of a user-dirs.dirs text: "$HOME/..." or an absolute path; nullopt when
// absent, relative, or the home folder itself.
std::optional<QString> downloadDirFromUserDirs(const QByteArray& text, const QString& home);

// Where saved images go. Answers the folder, existing once this returns, or the error text.
class ImageFolder {
 public:
  virtual ~ImageFolder() = default;
  virtual std::optional<QString> prepare(QString* error) = 0;
};

// One new file in a folder.
class ImageFile {
 public:
  enum class Created { Yes, Taken, Failed };
  virtual ~ImageFile() = default;
  virtual bool exists(const QString& folder, const QString& name) = 0;
  // Exclusive: Taken when any entry of that name is there (a symbolic link too).
  virtual Created create(const QString& folder, const QString& name, QString* error) = 0;
  virtual std::optional<QString> write(const QByteArray& bytes) = 0;
  virtual std::optional<QString> finish() = 0;
  // Removes the created file; nothing when none was created.
  virtual void discard() = 0;
};

// Shows a file selected in the file manager; failures are ignored.
class FileReveal {
 public:
  virtual ~FileReveal() = default;
  virtual void reveal(const QString& path) = 0;
};

class ImageSave {
 public:
  ImageSave(UpdateTransport& http, ImageFolder& folder, ImageFile& file, FileReveal& reveal, StallTimer& timer);

  // Runs the whole sequence once; `done` is called exactly once (the path, or an error text).
  void run(const QString& url, ReplyFn done);
  bool finished() const { return done_; }

 private:
  void onHead(int status, std::optional<std::uint64_t> length);
  void onChunk(const QByteArray& chunk);
  void onEnd();
  void armStall();
  void fail(const QString& error);

  UpdateTransport& http_;
  ImageFolder& folder_;
  ImageFile& file_;
  FileReveal& reveal_;
  StallTimer& timer_;
  ReplyFn reply_;
  QString url_;
  QString path_;
  std::uint64_t received_ = 0;
  std::uint64_t limit_ = kMaxImageBytes;
  bool announced_ = false;
  bool created_ = false;
  bool headSeen_ = false;
  bool done_ = false;
};

}  // namespace bramlyne
