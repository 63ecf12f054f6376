#include "platform/shell.h"

#include "core/instance_slot.h"
#include "platform/app_scheme.h"
#include "platform/app_window.h"

#include <QCryptographicHash>
#include <QWebEngineProfile>

namespace bramlyne::platform {

Shell::Shell(const AppContext& ctx, const KnownFolders& folders, QObject* parent)
    : QObject(parent), ctx_(ctx), folders_(folders), schemeHandler_(new AssetSchemeHandler(*ctx.assets, this)) {}

Shell::~Shell() {
  for (auto& [label, w] : windows_) delete w.data();
  windows_.clear();
}

AppWindow* Shell::window(const QString& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.data();
}

QList<AppWindow*> Shell::windows() const {
  QList<AppWindow*> out;
  for (const auto& [label, w] : windows_)
    if (w) out.push_back(w.data());
  return out;
}

QWebEngineProfile* Shell::profileFor(const std::optional<QString>& requested, QString* error) {
  std::optional<QString> folder = requested ? requested : defaultDataFolder(folders_);
  if (!folder) return QWebEngineProfile::defaultProfile();  // no known folder: the engine's own
  if (auto it = profiles_.find(*folder); it != profiles_.end()) return it.value();
  const QString storage = *folder + QStringLiteral("/WebEngine");
  if (!folders_.makePath(storage, error)) return nullptr;
  // Profile names must be unique per storage path within the process.
  const QString name = QString::fromLatin1(QCryptographicHash::hash(folder->toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
  auto* profile = new QWebEngineProfile(name, this);
  profile->setPersistentStoragePath(storage);
  profile->setCachePath(storage + QStringLiteral("/Cache"));
  profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  profile->installUrlSchemeHandler(QByteArray(kAppScheme.data(), qsizetype(kAppScheme.size())), schemeHandler_);
  profiles_.insert(*folder, profile);
  return profile;
}

AppWindow* Shell::adopt(AppWindow* w) {
  windows_[w->label()] = w;
  connect(w, &AppWindow::windowDestroyed, this, [this](const QString& label) {
    windows_.erase(label);
    emit windowRemoved(label);
  });
  // Only pages of the private origin get the bridge.
  if (w->page()->appOnly() && onWindowCreated) onWindowCreated(w);
  emit windowAdded(w);
  return w;
}

AppWindow* Shell::createAppWindow(const WindowConfig& config, const QString& pathAndQuery,
                                  const std::optional<QString>& dataFolder, QString* error) {
  if (window(config.label)) {
    if (error) *error = QStringLiteral("a window with the label \"%1\" already exists").arg(config.label);
    return nullptr;
  }
  QWebEngineProfile* profile = profileFor(dataFolder, error);
  if (!profile) return nullptr;
  auto* w = adopt(new AppWindow(config, profile, true));
  w->load(appUrl(pathAndQuery));
  if (config.visible)
    w->show();
  else
    w->startHidden();
  return w;
}

AppWindow* Shell::createExternalWindow(const WindowConfig& config, const QUrl& url, QString* error) {
  if (window(config.label)) {
    if (error) *error = QStringLiteral("a window with the label \"%1\" already exists").arg(config.label);
    return nullptr;
  }
  QWebEngineProfile* profile = profileFor(std::nullopt, error);
  if (!profile) return nullptr;
  auto* w = adopt(new AppWindow(config, profile, false));
  w->load(url);
  if (config.visible)
    w->show();
  else
    w->startHidden();
  return w;
}

}  // namespace bramlyne::platform
