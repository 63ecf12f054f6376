#include "platform/http_get.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

namespace bramlyne::platform {

namespace {

// SSL_CERT_FILE, as OpenSSL programs read it: authorities trusted besides the system's. Qt
// reads the system's certificate folders itself and does not look at it.
QList<QSslCertificate> extraAuthorities() {
  const QByteArray file = qgetenv("SSL_CERT_FILE");
  if (file.isEmpty()) return {};
  return QSslCertificate::fromPath(QFile::decodeName(file), QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
}

}  // namespace

QtHttpGet::QtHttpGet(QNetworkAccessManager& network, Redirects redirects) : network_(network), redirects_(redirects) {}

QtHttpGet::~QtHttpGet() { cancel(); }

// The body is asked for without content coding, so the bytes counted are the bytes written.
// The address is read as a browser reads it (tolerant: a blank in a file name goes out as %20).
void QtHttpGet::get(const QString& url, Handlers handlers) {
  h_ = std::move(handlers);
  QNetworkRequest request{QUrl(url, QUrl::TolerantMode)};
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, redirects_ == Redirects::NoDowngrade
                                                                     ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                                     : QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setRawHeader("Accept-Encoding", "identity");
  request.setHeader(QNetworkRequest::UserAgentHeader,
                    QStringLiteral("BramlyneNative/%1").arg(QCoreApplication::applicationVersion()));
  if (auto extra = extraAuthorities(); !extra.isEmpty()) {
    QSslConfiguration tls = request.sslConfiguration();
    tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    request.setSslConfiguration(tls);
  }
  reply_ = network_.get(request);
  reply_->setReadBufferSize(1 << 20);
  QObject::connect(reply_, &QNetworkReply::requestSent, reply_, [this] {
    if (connectedSent_ || !h_.connected) return;
    connectedSent_ = true;
    h_.connected();
  });
  // Under the user-verified policy each hop waits for this; the other policy follows alone.
  if (redirects_ == Redirects::HttpOrHttps)
    QObject::connect(reply_, &QNetworkReply::redirected, reply_, [this](const QUrl& target) {
      if (!reply_) return;
      const QString scheme = target.scheme();
      // Qt itself refuses other schemes ("Unknown protocol specified").
      if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) emit reply_->redirectAllowed();
    });
  QObject::connect(reply_, &QNetworkReply::readyRead, reply_, [this] { onReadyRead(); });
  QObject::connect(reply_, &QNetworkReply::finished, reply_, [this] { onFinished(); });
}

void QtHttpGet::cancel() {
  if (!reply_) return;
  QNetworkReply* r = reply_;
  reply_ = nullptr;
  QObject::disconnect(r, nullptr, nullptr, nullptr);
  r->abort();
  r->deleteLater();
}

QByteArray QtHttpGet::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers_)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return {};
}

int QtHttpGet::status() const { return reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

// False when a handler cancelled the transfer.
bool QtHttpGet::sendHead() {
  if (headSent_) return true;
  headSent_ = true;
  headers_ = reply_->rawHeaderPairs();
  std::optional<std::uint64_t> length;
  const QVariant v = reply_->header(QNetworkRequest::ContentLengthHeader);
  bool ok = false;
  const qulonglong n = v.toULongLong(&ok);
  if (v.isValid() && ok) length = n;
  h_.head(status(), length);
  return reply_ != nullptr;
}

void QtHttpGet::onReadyRead() {
  if (!reply_ || !sendHead()) return;
  const QByteArray chunk = reply_->readAll();
  if (!chunk.isEmpty()) h_.chunk(chunk);
}

void QtHttpGet::onFinished() {
  if (!reply_) return;
  if (reply_->error() == QNetworkReply::NoError) {
    if (!sendHead()) return;
    const QByteArray rest = reply_->readAll();
    if (!rest.isEmpty()) {
      h_.chunk(rest);
      if (!reply_) return;
    }
    QNetworkReply* r = reply_;
    reply_ = nullptr;
    r->deleteLater();
    h_.end();
    return;
  }
  // An error status answers with its own text; anything else with the client's.
  const int code = status();
  if (!headSent_ && code != 0 && (code < 300 || code > 399)) {
    sendHead();
    if (!reply_) return;
  }
  const QString error = reply_->errorString();
  QNetworkReply* r = reply_;
  reply_ = nullptr;
  r->deleteLater();
  h_.failed(error);
}

QtStallTimer::QtStallTimer() {
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    auto fn = expired_;
    if (fn) fn();
  });
}

void QtStallTimer::restart(std::chrono::milliseconds interval, std::function<void()> expired) {
  expired_ = std::move(expired);
  timer_.start(interval);
}

void QtStallTimer::stop() {
  timer_.stop();
  expired_ = nullptr;
}

}  // namespace bramlyne::platform
