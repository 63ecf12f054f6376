#pragma once
// The private origin bramlyne://app, served straight from the embedded asset table.
#include "core/asset_table.h"

#include <QWebEngineUrlSchemeHandler>

namespace bramlyne::platform {

// Must run before QApplication exists.
void registerAppScheme();

// True for URLs on the private origin (scheme and host exactly).
bool isAppOrigin(const QUrl& url);

// The address of a page of the asset table, e.g. appUrl("index.html?popout=dm&code=x").
QUrl appUrl(const QString& pathAndQuery);

class AssetSchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  explicit AssetSchemeHandler(const AssetTable& table, QObject* parent = nullptr)
      : QWebEngineUrlSchemeHandler(parent), table_(table) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  const AssetTable& table_;
};

// The private scheme in a profile of outside pages: every request is refused, so a navigation
// to it is put before AppPage (which cancels it) instead of ending on a blank page.
class RefusingSchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace bramlyne::platform
