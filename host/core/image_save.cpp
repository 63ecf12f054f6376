/*
 * Saves one image from a URL into a new file, and holds the text rules that choose its name. run()
 * starts the request; the transport's handlers then drive onHead, which picks the name and creates
 * the file, onChunk, which appends to it, and onEnd, which finishes, reveals and answers. Failures
 * meet in fail(), and done_ turns whatever arrives after the answer into a no-op. One timer serves
 * both limits: the connect limit first, then the stall limit, started anew with each sign of
 * progress.
 */
#include "core/image_save.h"

#include <utility>

namespace bramlyne {

QString unsupportedImageUrlText() { return QStringLiteral("Unsupported image URL"); }

QString unsupportedImageTypeText() { return QStringLiteral("Unsupported image type"); }

QString tooManyImageSavesText() {
  return QStringLiteral("%1 images are already being saved; try again when one has finished").arg(kMaxImageSavesAtOnce);
}

QString imageConnectTimeoutText() {
  return QStringLiteral("The image server did not answer within %1 seconds")
      .arg(std::chrono::duration_cast<std::chrono::seconds>(kImageConnectTimeout).count());
}

QString imageTooLargeText(std::optional<std::uint64_t> announced) {
  if (announced)
    return QStringLiteral("The image is too large: the server announced %1 bytes, more than the limit of 100 MiB")
        .arg(*announced);
  return QStringLiteral("The image is too large: more than the limit of 100 MiB");
}

bool isAcceptedImageUrl(const QString& url) {
  return url.startsWith(QLatin1String("https://"), Qt::CaseSensitive) ||
         url.startsWith(QLatin1String("http://"), Qt::CaseSensitive);
}

namespace {
// Maps "image/jpeg" to "jpg" alone, which is why isImageExtension has to accept "jpeg" by itself.
const std::pair<const char*, const char*> kImageTypes[] = {
    {"image/png", "png"},  {"image/gif", "gif"},   {"image/bmp", "bmp"},
    {"image/jpeg", "jpg"}, {"image/webp", "webp"}, {"image/svg+xml", "svg"},
};
}  // namespace

bool isImageExtension(const QString& extension) {
  const QString lower = extension.toLower();
  if (lower == QLatin1String("jpeg")) return true;
  for (const auto& [type, ext] : kImageTypes)
    if (lower == QLatin1String(ext)) return true;
  return false;
}

QString imageExtensionForType(const QByteArray& contentType) {
  // One control or non-ASCII byte anywhere, even in a parameter after the semicolon, discards the
  // whole header; only a tab is let through.
  for (const char c : contentType) {
    const auto u = static_cast<unsigned char>(c);
    if (u != '\t' && (u < 0x20 || u > 0x7e)) return {};
  }
  const qsizetype semi = contentType.indexOf(';');
  const QByteArray type = (semi < 0 ? contentType : contentType.left(semi)).trimmed();
  for (const auto& [t, ext] : kImageTypes)
    if (type == t) return QString::fromLatin1(ext);
  return {};
}

namespace {

// Other characters are dropped, not replaced or decoded: "my%20cat.png" becomes "my20cat.png".
bool keptInName(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' ' || u == '-' ||
         u == '.' || u == '_';
}

QString trimmedOf(QString s, QChar c) {
  qsizetype b = 0, e = s.size();
  while (b < e && s[b] == c) ++b;
  while (e > b && s[e - 1] == c) --e;
  return s.mid(b, e - b);
}

// Only safe characters, trimmed of spaces and dots.
QString safeNameOf(const QString& segment) {
  QString name;
  for (const QChar c : segment)
    if (keptInName(c)) name.append(c);
  // Outer dots go too, so ".png" becomes "png", a name without an extension, and ".." becomes
  // empty.
  return trimmedOf(name.trimmed(), QLatin1Char('.'));
}

// A very long name keeps its extension (when it has a short one) and loses the stem's end.
QString cappedName(const QString& name) {
  if (name.size() <= kMaxImageNameLength) return name;
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // The 16 counts the dot. A 200-character name ending in ".jpeg" keeps its first 175 characters
  // plus those 5, which makes 180.
  const QString ext = dot >= 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
  return name.left(kMaxImageNameLength - ext.size()) + ext;
}

}  // namespace

std::optional<QString> imageFileName(const QString& url, const QString& extension) {
  qsizetype cut = url.size();
  for (const QChar stop : {QLatin1Char('?'), QLatin1Char('#')}) {
    const qsizetype at = url.indexOf(stop);
    if (at >= 0 && at < cut) cut = at;
  }
  const QString head = url.left(cut);
  QString name = safeNameOf(head.mid(head.lastIndexOf(QLatin1Char('/')) + 1));
  if (name.isEmpty()) name = QStringLiteral("image");
  // An image extension already in the name wins over the type: "cat.gif" answered as "png" stays
  // "cat.gif", while "view.php" becomes "view.php.png".
  const qsizetype last = name.lastIndexOf(QLatin1Char('.'));
  if (last >= 0 && !isImageExtension(name.mid(last + 1))) {
    // "invoice.pdf.desktop" answered as an image still saves as an image, never as what its
    // name says.
    if (extension.isEmpty()) return std::nullopt;
    name += QLatin1Char('.') + extension;
  } else if (last < 0 && !extension.isEmpty()) {
    name += QLatin1Char('.') + extension;
  }
  // Capped only after the extension is appended, so that shortening takes from the stem and not
  // from the new extension.
  return cappedName(name);
}

std::optional<QString> pageDownloadFileName(const QString& suggested) {
  const QString name = safeNameOf(suggested.mid(suggested.lastIndexOf(QLatin1Char('/')) + 1));
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // Besides images, the app's pages hand over table data of their own making (a quiz template).
  if (dot > 0 && name.mid(dot + 1).compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0) return cappedName(name);
  // With no type to fall back on, "report.pdf" is refused, while "photo" passes and stays without
  // an extension.
  return imageFileName(QStringLiteral("/") + suggested, QString());
}

QString numberedImageName(const QString& name, int n) {
  if (n <= 0) return name;
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // Chained arg() calls would also replace a marker such as %1 inside the name. Names from
  // imageFileName cannot hold one, because keptInName drops the percent sign.
  if (dot < 0) return QStringLiteral("%1 (%2)").arg(name).arg(n);
  return QStringLiteral("%1 (%2).%3").arg(name.left(dot)).arg(n).arg(name.mid(dot + 1));
}

std::optional<QString> downloadDirFromUserDirs(const QByteArray& text, const QString& home) {
  // The last well-formed assignment wins, even when it resets an earlier folder to nullopt. An
  // unquoted value is skipped and leaves the earlier result alone.
  std::optional<QString> found;
  for (const QByteArray& raw : text.split('\n')) {
    const QByteArray line = raw.trimmed();
    if (!line.startsWith("XDG_DOWNLOAD_DIR=")) continue;
    QByteArray value = line.mid(int(sizeof "XDG_DOWNLOAD_DIR=") - 1);
    if (value.size() < 2 || !value.startsWith('"') || !value.endsWith('"')) continue;
    value = value.mid(1, value.size() - 2);
    QByteArray plain;
    for (qsizetype i = 0; i < value.size(); ++i) {
      // A backslash makes the next character literal; one at the very end of the value is kept as
      // itself.
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      plain.append(value[i]);
    }
    const QString path = QString::fromUtf8(plain);
    if (path.startsWith(QLatin1String("$HOME/"))) {
      // Drops the six characters of "$HOME/". With home "/home/u", "$HOME/Pictures" gives
      // "/home/u/Pictures", and a bare "$HOME/" gives nullopt.
      const QString rest = path.mid(6);
      found = rest.isEmpty() || home.isEmpty() ? std::nullopt : std::optional<QString>(home + QLatin1Char('/') + rest);
    } else if (path.startsWith(QLatin1Char('/'))) {
      found = path;
    } else {
      found = std::nullopt;
    }
  }
  return found;
}

// Keeps references only, so all five collaborators must outlive this object.
ImageSave::ImageSave(UpdateTransport& http, ImageFolder& folder, ImageFile& file, FileReveal& reveal, StallTimer& timer)
    : http_(http), folder_(folder), file_(file), reveal_(reveal), timer_(timer) {}

void ImageSave::run(const QString& url, ReplyFn done) {
  // Stored before the URL check, because fail() answers through reply_.
  reply_ = std::move(done);
  url_ = url;
  if (!isAcceptedImageUrl(url)) return fail(unsupportedImageUrlText());
  // A server that never accepts, or accepts and never answers, ends the save.
  timer_.restart(kImageConnectTimeout, [this] {
    if (done_) return;
    http_.cancel();
    fail(imageConnectTimeoutText());
  });
  // The handlers and the timer callback capture this, so the object must stay alive until the
  // transfer and the timer can no longer call back.
  UpdateTransport::Handlers h;
  h.connected = [this] {
    // Replaces the connect limit by the stall limit. Once the head has been seen, onHead and
    // onChunk do the arming.
    if (!done_ && !headSeen_) armStall();
  };
  h.head = [this](int status, std::optional<std::uint64_t> length) { onHead(status, length); };
  h.chunk = [this](const QByteArray& chunk) { onChunk(chunk); };
  h.end = [this] { onEnd(); };
  h.failed = [this](const QString& error) { fail(error); };
  http_.get(url, std::move(h));
}

void ImageSave::armStall() {
  timer_.restart(kImageStallTimeout, [this] {
    if (done_) return;
    http_.cancel();
    fail(stalledDownloadText());
  });
}

void ImageSave::onHead(int status, std::optional<std::uint64_t> length) {
  if (done_ || headSeen_) return;
  headSeen_ = true;
  if (status < 200 || status > 299) {
    http_.cancel();
    return fail(downloadFailedText(status));
  }
  // Exactly 104857600 bytes still passes. Refusing here comes before the folder is prepared or a
  // file is created.
  if (length && *length > kMaxImageBytes) {
    http_.cancel();
    return fail(imageTooLargeText(length));
  }
  announced_ = length.has_value();
  // An announced length becomes the limit itself, so onChunk refuses excess bytes and onEnd can
  // detect missing ones against the same number.
  if (length) limit_ = *length;
  const std::optional<QString> named = imageFileName(url_, imageExtensionForType(http_.header("Content-Type")));
  if (!named) {
    http_.cancel();
    return fail(unsupportedImageTypeText());
  }
  const QString name = *named;
  QString error;
  const std::optional<QString> folder = folder_.prepare(&error);
  if (!folder) {
    http_.cancel();
    return fail(error);
  }
  // exists() skips names known to be taken, and the exclusive create() settles a race with another
  // writer. With "cat.png" and "cat (1).png" present, the image lands in "cat (2).png". The loop
  // has no upper bound: it ends when create() succeeds or fails outright.
  for (int n = 0;; ++n) {
    const QString candidate = numberedImageName(name, n);
    if (file_.exists(*folder, candidate)) continue;
    const ImageFile::Created made = file_.create(*folder, candidate, &error);
    if (made == ImageFile::Created::Taken) continue;
    if (made == ImageFile::Created::Failed) {
      http_.cancel();
      return fail(error);
    }
    // From here on fail() discards the file; before this there is nothing of ours to remove.
    created_ = true;
    path_ = *folder + QLatin1Char('/') + candidate;
    break;
  }
  armStall();
}

void ImageSave::onChunk(const QByteArray& chunk) {
  if (done_ || !headSeen_ || chunk.isEmpty()) return;
  // received_ never exceeds limit_, so the subtraction cannot wrap. With a limit of 1000 and 900
  // received, a chunk of 100 is written and one of 101 is refused whole.
  if (static_cast<std::uint64_t>(chunk.size()) > limit_ - received_) {
    http_.cancel();
    return fail(announced_ ? QStringLiteral("The server sent more than the %1 bytes it announced").arg(limit_)
                           : imageTooLargeText(std::nullopt));
  }
  if (auto error = file_.write(chunk)) {
    http_.cancel();
    return fail(*error);
  }
  received_ += static_cast<std::uint64_t>(chunk.size());
  armStall();
}

void ImageSave::onEnd() {
  if (done_) return;
  timer_.stop();
  if (!headSeen_) return fail(QStringLiteral("The server closed the connection without an answer"));
  // Without an announced length a short body cannot be told from a complete one, so the end of the
  // body is accepted as it comes.
  if (announced_ && received_ != limit_)
    return fail(QStringLiteral("The server ended the image after %1 of %2 bytes").arg(received_).arg(limit_));
  // Must run before done_ is set: fail() returns at once when done_ is true, and would then
  // neither discard the file nor answer.
  if (auto error = file_.finish()) return fail(*error);
  done_ = true;
  reveal_.reveal(path_);
  if (reply_) reply_(Reply::success(path_));
}

void ImageSave::fail(const QString& error) {
  if (done_) return;
  // Set before the clean-up and the reply, so a callback that re-enters cannot cause a second
  // answer.
  done_ = true;
  timer_.stop();
  // No half-written image stays behind.
  if (created_) file_.discard();
  if (reply_) reply_(Reply::failure(error));
}

}  // namespace bramlyne
