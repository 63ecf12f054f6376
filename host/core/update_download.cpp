/*
 * Fetches an installer, checks it and hands over to it, driven by callbacks from the transport and
 * the stall timer. run() makes the checks that need no network; onHead() then settles the size
 * limit and creates the target, onChunk() writes and counts, and onEnd() verifies, compares
 * versions and starts the installer. Errors on the way end in fail(), and done_ lets only the
 * first outcome count. The handlers hold a bare `this`, so the object must outlive the transfer
 * and its timer. The free functions supply the texts, the version order, the file name and the
 * percentage.
 */
#include "core/update_download.h"

#include <QJsonValue>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace bramlyne {

QString alreadyDownloadingText() { return QStringLiteral("An update is already downloading"); }

std::shared_ptr<void> FlightLimit::begin() {
  if (state_->running >= state_->most) return nullptr;
  ++state_->running;
  // The token's deleter frees no memory: it gives the place back. Its captured copy of state_
  // keeps the counter alive even after the FlightLimit is gone. With a limit of 1, a second
  // begin() gets null until the first token's last copy is dropped.
  return std::shared_ptr<void>(state_.get(), [state = state_](void*) { --state->running; });
}

QString invalidUpdateUrlText() { return QStringLiteral("Invalid update URL"); }
QString stalledDownloadText() {
  return QStringLiteral("The download stalled: no data arrived for %1 seconds")
      .arg(std::chrono::duration_cast<std::chrono::seconds>(kUpdateStallTimeout).count());
}
QString unverifiedInstallerText() {
  return QStringLiteral("The installer could not be verified as signed by the Bramlyne publisher; it was not started");
}

QString noUpdateKeyText() { return QStringLiteral("This build cannot install updates."); }

QString announcedTooLargeText(std::uint64_t announced) {
  return QStringLiteral("The update is too large: the server announced %1 bytes, more than the limit of 1 GiB")
      .arg(announced);
}

QString bodyTooLargeText(std::uint64_t limit, bool announced) {
  return announced ? QStringLiteral("The download is longer than the %1 bytes the server announced").arg(limit)
                   : QStringLiteral("The update is too large: more than the limit of 1 GiB");
}

QString notNewerText(const QString& offered, const QString& installed) {
  return QStringLiteral("The installer's version %1 is not newer than the installed version %2; it was not started")
      .arg(offered, installed);
}

// Parts compare as numbers, not as text: "1.10" is higher than "1.9", and "1.2" equals "1.2.0". A
// suffix is ignored, so "1.2-beta" also equals "1.2".
int compareVersions(const QString& a, const QString& b) {
  const QStringList pa = (a.isEmpty() ? QStringLiteral("0") : a).split(QLatin1Char('.'));
  const QStringList pb = (b.isEmpty() ? QStringLiteral("0") : b).split(QLatin1Char('.'));
  const auto part = [](const QStringList& parts, qsizetype i) -> std::uint64_t {
    if (i >= parts.size()) return 0;
    std::uint64_t n = 0;
    for (const QChar c : parts[i]) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
      // Capping at 2^53 after each digit keeps n * 10 well inside 64 bits however long the part
      // is. Two parts that both reach the cap count as equal.
      n = std::min<std::uint64_t>(n * 10 + std::uint64_t(c.unicode() - '0'), std::uint64_t(1) << 53);
    }
    return n;
  };
  for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    const std::uint64_t x = part(pa, i), y = part(pb, i);
    if (x != y) return x > y ? 1 : -1;
  }
  return 0;
}

bool isAcceptedUpdateUrl(const QString& url) { return url.startsWith(QLatin1String("https://"), Qt::CaseSensitive); }

QString installerFileName(const QString& url) {
  const QString fallback = QString::fromLatin1(kDefaultInstallerName);
  // Scheme, then the authority up to the first "/", "?" or "#".
  const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
  if (schemeEnd < 0) return fallback;
  qsizetype pos = schemeEnd + 3;
  while (pos < url.size() && url[pos] != QLatin1Char('/') && url[pos] != QLatin1Char('?') && url[pos] != QLatin1Char('#'))
    ++pos;
  qsizetype end = pos;
  while (end < url.size() && url[end] != QLatin1Char('?') && url[end] != QLatin1Char('#')) ++end;
  const QString path = url.mid(pos, end - pos);
  const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return fallback;
  // Measured in UTF-8 bytes rather than characters, so a name with many non-ASCII letters reaches
  // the limit sooner.
  if (name.toUtf8().size() > 255) return fallback;
  for (const QChar c : name) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return fallback;
    switch (c.unicode()) {
      case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
        return fallback;
      default:
        break;
    }
  }
  return name;
}

QString httpStatusText(int code) {
  static const std::pair<int, const char*> reasons[] = {
      {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {103, "Early Hints"},
      {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "Non Authoritative Information"},
      {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"}, {207, "Multi-Status"},
      {208, "Already Reported"}, {226, "IM Used"},
      {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
      {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
      {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
      {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
      {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Payload Too Large"}, {414, "URI Too Long"},
      {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"}, {417, "Expectation Failed"},
      {418, "I'm a teapot"}, {421, "Misdirected Request"}, {422, "Unprocessable Entity"}, {423, "Locked"},
      {424, "Failed Dependency"}, {426, "Upgrade Required"}, {428, "Precondition Required"},
      {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
      {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"}, {508, "Loop Detected"},
      {510, "Not Extended"}, {511, "Network Authentication Required"},
  };
  for (const auto& [c, reason] : reasons)
    if (c == code) return QStringLiteral("%1 %2").arg(code).arg(QLatin1String(reason));
  return QStringLiteral("%1 <unknown status code>").arg(code);
}

QString downloadFailedText(int status) { return QStringLiteral("Download failed (%1)").arg(httpStatusText(status)); }

std::int64_t progressPercent(std::uint64_t downloaded, std::uint64_t total) {
  if (total == 0) return -1;
  // 1 of 3 bytes gives 33, and 3 of 2 gives 150. The result has to be checked before the cast
  // below, because converting a double that does not fit the integer type is undefined.
  const double p = std::trunc(static_cast<double>(downloaded) / static_cast<double>(total) * 100.0);
  // 2^63 as a double; anything at or above it saturates.
  if (p >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(p);
}

QJsonObject UpdateDownloadProgress::toJson() const {
  return QJsonObject{{QStringLiteral("downloaded"), static_cast<double>(downloaded)},
                     {QStringLiteral("total"), static_cast<double>(total)},
                     {QStringLiteral("percent"), static_cast<double>(percent)}};
}

UpdateDownload::UpdateDownload(UpdateTransport& http, InstallerTarget& target, StallTimer& timer,
                               ProcessControl& process, ProgressSink progress, QString installedVersion,
                               std::chrono::milliseconds stallTimeout)
    : http_(http),
      target_(target),
      timer_(timer),
      process_(process),
      progress_(std::move(progress)),
      installedVersion_(std::move(installedVersion)),
      stallTimeout_(stallTimeout) {}

void UpdateDownload::run(const QString& url, std::function<void(QString)> failed) {
  // Stored before the checks, since they already report through fail().
  failed_ = std::move(failed);
  if (!isAcceptedUpdateUrl(url)) return fail(invalidUpdateUrlText());
  if (!target_.canVerify()) return fail(noUpdateKeyText());
  fileName_ = installerFileName(url);
  // The limit covers the wait for the head too: a server that accepts and never answers.
  armStallTimer();
  UpdateTransport::Handlers h;
  h.head = [this](int status, std::optional<std::uint64_t> length) { onHead(status, length); };
  h.chunk = [this](const QByteArray& chunk) { onChunk(chunk); };
  h.end = [this] { onEnd(); };
  h.failed = [this](const QString& error) { fail(error); };
  http_.get(url, std::move(h));
}

void UpdateDownload::armStallTimer() {
  // Each call replaces the previous deadline, so the limit measures the gap between arrivals and
  // not the whole download. The transfer is cancelled before fail() discards the target, so no
  // later chunk can reach it.
  timer_.restart(stallTimeout_, [this] {
    if (done_) return;
    http_.cancel();
    fail(stalledDownloadText());
  });
}

void UpdateDownload::onHead(int status, std::optional<std::uint64_t> length) {
  // A second head must not get through: it would reset the total and the limit and create the
  // target again in the middle of the body.
  if (done_ || headSeen_) return;
  headSeen_ = true;
  // Checked before create(), so the body of an error answer is never written as an installer.
  if (status < 200 || status > 299) {
    http_.cancel();
    return fail(downloadFailedText(status));
  }
  // An unknown length is kept as total 0, for which progressPercent() answers -1.
  state_.total = length.value_or(0);
  if (length && *length > kMaxInstallerBytes) {
    http_.cancel();
    return fail(announcedTooLargeText(*length));
  }
  announced_ = length.has_value();
  // An announced length replaces the 1 GiB cap with a tighter one. An announced length of 0
  // therefore lets no body byte through.
  if (length) limit_ = *length;
  created_ = true;  // a failed create may still have left its folder
  if (auto error = target_.create(fileName_)) {
    http_.cancel();
    return fail(*error);
  }
  armStallTimer();
}

void UpdateDownload::onChunk(const QByteArray& chunk) {
  if (done_ || !headSeen_) return;
  if (chunk.isEmpty()) return;
  // Compared with the room left, which avoids overflowing a sum. The subtraction cannot wrap,
  // because state_.downloaded grows only by chunks that passed this test. With a limit of 100 and
  // 90 bytes written, a chunk of 10 passes and one of 11 is refused before anything of it is
  // written.
  if (static_cast<std::uint64_t>(chunk.size()) > limit_ - state_.downloaded) {
    http_.cancel();
    return fail(bodyTooLargeText(limit_, announced_));
  }
  if (auto error = target_.write(chunk)) {
    http_.cancel();
    return fail(*error);
  }
  state_.downloaded += static_cast<std::uint64_t>(chunk.size());
  state_.percent = progressPercent(state_.downloaded, state_.total);
  // Reached only after a non-empty chunk was written; empty chunks do not extend the deadline.
  armStallTimer();
  if (progress_) progress_(state_.toJson());
}

void UpdateDownload::onEnd() {
  if (done_) return;
  // No more data is expected, so the time spent finishing and verifying the file must not count as
  // a stall.
  timer_.stop();
  if (!headSeen_) return fail(QStringLiteral("The server closed the connection without an answer"));
  if (auto error = target_.finish()) return fail(*error);
  const std::optional<QString> version = target_.verifiedVersion();
  if (!version) return fail(unverifiedInstallerText());
  // The version compared is the signed one, not one taken from the URL or the file name. An equal
  // version is refused too.
  if (compareVersions(*version, installedVersion_) <= 0) return fail(notNewerText(*version, installedVersion_));
  if (auto error = target_.start({QStringLiteral("/P"), QStringLiteral("/UPDATE"), QStringLiteral("/R")}))
    return fail(*error);
  // Set before quit(), so that a late callback can no longer reach fail() and discard the
  // installer that was just started.
  done_ = true;
  process_.quit(0);
}

void UpdateDownload::fail(const QString& error) {
  if (done_) return;
  // Set before the calls below, so that a callback they trigger finds the run already over and
  // cannot report a second time. The target is discarded before failed_ hears of the error.
  done_ = true;
  timer_.stop();
  // Nothing of a failed or refused download stays behind.
  if (created_) target_.discard();
  if (failed_) failed_(error);
}

}  // namespace bramlyne
