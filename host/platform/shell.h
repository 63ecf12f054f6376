#pragma once
// The desktop shell: every window of the process by label, and one web profile per data folder.
#include "core/app_record.h"
#include "core/asset_table.h"
#include "core/platform_services.h"

#include <QHash>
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

  // Creates a window on a page of the private origin (`pathAndQuery`, e.g.
  // "index.html?popout=dm&code=x"). `dataFolder` empty means the default data folder.
  // Returns null with `error` set when the label is taken or the data folder cannot be made.
  AppWindow* createAppWindow(const WindowConfig& config, const QString& pathAndQuery,
                             const std::optional<QString>& dataFolder, QString* error);
  // A window showing an outside page: no bridge and no private origin.
  AppWindow* createExternalWindow(const WindowConfig& config, const QUrl& url, QString* error);

  // The profile that keeps its web data in `folder` (nullopt: the default folder).
  QWebEngineProfile* profileFor(const std::optional<QString>& folder, QString* error);

  // Called for every new window before its page loads (the bridge hooks in here).
  std::function<void(AppWindow*)> onWindowCreated;

 signals:
  void windowAdded(AppWindow* window);
  void windowRemoved(const QString& label);

 private:
  AppWindow* adopt(AppWindow* w);

  const AppContext& ctx_;
  const KnownFolders& folders_;
  std::map<QString, QPointer<AppWindow>> windows_;
  QHash<QString, QWebEngineProfile*> profiles_;
  AssetSchemeHandler* schemeHandler_;
};

}  // namespace bramlyne::platform
