#include "platform/app_scheme.h"

#include "core/app_record.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace bramlyne::platform {

namespace {
QByteArray schemeName() { return QByteArray(kAppScheme.data(), qsizetype(kAppScheme.size())); }
QString hostName() { return QString::fromUtf8(kAppHost.data(), qsizetype(kAppHost.size())); }
}  // namespace

void registerAppScheme() {
  QWebEngineUrlScheme scheme(schemeName());
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure so pages get a secure context (Web Crypto, media capture); CORS so the pages can
  // talk to the chat server cross-origin.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

bool isAppOrigin(const QUrl& url) {
  return url.scheme() == QLatin1String(schemeName()) && url.host() == hostName() && url.port() == -1 &&
         url.userInfo().isEmpty();
}

QUrl appUrl(const QString& pathAndQuery) {
  QString rest = pathAndQuery;
  if (!rest.startsWith(QLatin1Char('/'))) rest.prepend(QLatin1Char('/'));
  return QUrl(QString::fromUtf8(kAppOrigin.data(), qsizetype(kAppOrigin.size())) + rest);
}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (!isAppOrigin(url)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // Our own pages, or a top-level load the host starts itself (no initiator), and nobody else:
  // an outside page can neither frame nor fetch the private origin.
  const QUrl initiator = job->initiator();
  if (!initiator.isEmpty() && !isAppOrigin(initiator)) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  auto resolved = table_.resolve(url);
  if (!resolved) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto* buffer = new QBuffer(job);
  buffer->setData(std::move(resolved->body));
  buffer->open(QIODevice::ReadOnly);
  job->reply(resolved->contentType, buffer);
}

void RefusingSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  job->fail(QWebEngineUrlRequestJob::RequestDenied);
}

}  // namespace bramlyne::platform
