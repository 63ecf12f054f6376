#pragma once
// The desktop shell: every window of the process by label, the one web profile of its app
// pages and the memory-only profile of outside pages.
#include "core/app_record.h"
#include "core/asset_table.h"
#include "core/platform_services.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <optional>

class QWebEngineProfile;

namespace bramlyne::platform {

class AppWindow;
class AssetSchemeHandler;

class Shell final : public QObject {
  Q_OBJECT
 public:
  Shell(const AppContext& ctx, const KnownFolders& folders, QObject* parent = nullptr);
  ~Shell() override;

  const AppContext& context() const { return ctx_; }

  // The window with this label, or null.
  AppWindow* window(const QString& label) const;
  QList<AppWindow*> windows() const;

  // Where every app window of this process keeps its web data, chosen once before the first
  // window: `folder`/WebEngine, or memory only when there is no folder or it cannot be made.
  // False when the choice fell to memory only.
  bool useDataFolder(const std::optional<QString>& folder);

  // Creates a window on a page of the private origin (`pathAndQuery`, e.g.
  // "index.html?popout=dm&code=x"). Returns null with `error` set when the label is taken.
  AppWindow* createAppWindow(const WindowConfig& config, const QString& pathAndQuery, QString* error);
  // A window showing an outside page: no bridge, no private origin, and a memory-only
  // profile of its own, so it never sees the user's stored session.
  AppWindow* createExternalWindow(const WindowConfig& config, const QUrl& url, QString* error);

  // Called for every new window before its page loads (the bridge hooks in here).
  std::function<void(AppWindow*)> onWindowCreated;

 signals:
  void windowAdded(AppWindow* window);
  void windowRemoved(const QString& label);

 private:
  AppWindow* adopt(AppWindow* w);
  QWebEngineProfile* appProfile();
  QWebEngineProfile* outsideProfile();

  const AppContext& ctx_;
  const KnownFolders& folders_;
  std::map<QString, QPointer<AppWindow>> windows_;
  QWebEngineProfile* appProfile_ = nullptr;
  QWebEngineProfile* outsideProfile_ = nullptr;
  AssetSchemeHandler* schemeHandler_;
};

}  // namespace bramlyne::platform
