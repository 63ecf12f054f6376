#include "platform/shell.h"

#include "platform/app_scheme.h"
#include "platform/app_window.h"
#include "platform/image_saver.h"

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

bool Shell::useDataFolder(const std::optional<QString>& folder) {
  if (appProfile_) return !appProfile_->isOffTheRecord();
  const QString storage = folder ? *folder + QStringLiteral("/WebEngine") : QString();
  if (folder && folders_.makePath(storage)) {
    // Profile names must be unique per storage path within the process.
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(folder->toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    appProfile_ = new QWebEngineProfile(name, this);
    appProfile_->setPersistentStoragePath(storage);
    appProfile_->setCachePath(storage + QStringLiteral("/Cache"));
    appProfile_->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  } else {
    appProfile_ = new QWebEngineProfile(this);  // off the record: nothing touches the disk
  }
  appProfile_->installUrlSchemeHandler(QByteArray(kAppScheme.data(), qsizetype(kAppScheme.size())), schemeHandler_);
  // Our pages' own downloads (an image held only by the page) land in the Downloads folder.
  connect(appProfile_, &QWebEngineProfile::downloadRequested, this, &acceptPageDownload);
  return !appProfile_->isOffTheRecord();
}

QWebEngineProfile* Shell::appProfile() {
  if (!appProfile_) useDataFolder(std::nullopt);
  return appProfile_;
}

QWebEngineProfile* Shell::outsideProfile() {
  if (!outsideProfile_) {
    outsideProfile_ = new QWebEngineProfile(this);  // off the record
    outsideProfile_->installUrlSchemeHandler(QByteArray(kAppScheme.data(), qsizetype(kAppScheme.size())),
                                             new RefusingSchemeHandler(outsideProfile_));
  }
  return outsideProfile_;
}

AppWindow* Shell::adopt(AppWindow* w) {
  windows_[w->label()] = w;
  connect(w, &AppWindow::windowDestroyed, this, [this](const QString& label) {
    windows_.erase(label);
    emit windowRemoved(label);
  });
  if (onWindowCreated) onWindowCreated(w);
  emit windowAdded(w);
  return w;
}

AppWindow* Shell::createAppWindow(const WindowConfig& config, const QString& pathAndQuery, QString* error) {
  if (window(config.label)) {
    if (error) *error = QStringLiteral("a window with the label \"%1\" already exists").arg(config.label);
    return nullptr;
  }
  auto* w = adopt(new AppWindow(config, appProfile(), true));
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
  auto* w = adopt(new AppWindow(config, outsideProfile(), false));
  w->load(url);
  if (config.visible)
    w->show();
  else
    w->startHidden();
  return w;
}

}  // namespace bramlyne::platform
