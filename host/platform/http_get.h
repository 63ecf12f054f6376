#pragma once
// One HTTP GET over Qt Network and a single-shot stall timer: the transport of the update
// download and of saved images.
#include "core/update_download.h"

#include <QNetworkReply>
#include <QTimer>

class QNetworkAccessManager;

namespace bramlyne::platform {

class QtHttpGet final : public UpdateTransport {
 public:
  enum class Redirects {
    NoDowngrade,  // never from https to http
    HttpOrHttps,  // any http or https target
  };
  QtHttpGet(QNetworkAccessManager& network, Redirects redirects);
  ~QtHttpGet() override;

  void get(const QString& url, Handlers handlers) override;
  void cancel() override;
  QByteArray header(const QByteArray& name) const override;

 private:
  int status() const;
  bool sendHead();
  void onReadyRead();
  void onFinished();

  QNetworkAccessManager& network_;
  Redirects redirects_;
  QNetworkReply* reply_ = nullptr;
  Handlers h_;
  QList<QNetworkReply::RawHeaderPair> headers_;
  bool headSent_ = false;
  bool connectedSent_ = false;
};

class QtStallTimer final : public StallTimer {
 public:
  QtStallTimer();
  void restart(std::chrono::milliseconds interval, std::function<void()> expired) override;
  void stop() override;

 private:
  QTimer timer_;
  std::function<void()> expired_;
};

}  // namespace bramlyne::platform
