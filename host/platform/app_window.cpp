#include "platform/app_window.h"

#include "core/permissions.h"
#include "platform/app_scheme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QQuickWidget>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>

#include <chrono>

namespace bramlyne::platform {

namespace {
// Swallows the show and hide events inside one window while it moves on screen, so the page
// and the engine never see it hidden for that moment.
class VisibilitySwitch final : public QObject {
 public:
  explicit VisibilitySwitch(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
  ~VisibilitySwitch() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override {
    const auto t = e->type();
    if (t != QEvent::Show && t != QEvent::Hide && t != QEvent::ShowToParent && t != QEvent::HideToParent) return false;
    auto* w = qobject_cast<QWidget*>(obj);
    return w && (w == window_ || window_->isAncestorOf(w));
  }

 private:
  QWidget* window_;
};

constexpr std::chrono::milliseconds kPopupSinkLife{500};

// Schemes a frame may show. For any other the engine would start the system's handler by
// itself; only AppPage::openExternally does that, after its checks.
bool displayable(const QUrl& url) {
  const QString s = url.scheme();
  return s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("about") ||
         s == QLatin1String("blob") || s == QLatin1String("data");
}

// The engine's own menu (Back, Reload, View page source) has no place in an app window: a
// right-click offers only the editing actions, in a text field or on selected text, and
// nothing elsewhere. A page that handles the right-click itself keeps the engine from asking.
void offerEditingMenuOnly(QWebEngineView* view, QWebEnginePage* page) {
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(view, &QWidget::customContextMenuRequested, view, [view, page](const QPoint& pos) {
    const QWebEngineContextMenuRequest* request = view->lastContextMenuRequest();
    if (!request) return;
    QList<QWebEnginePage::WebAction> actions;
    if (request->isContentEditable()) {
      actions = {QWebEnginePage::Cut, QWebEnginePage::Copy, QWebEnginePage::Paste, QWebEnginePage::SelectAll};
    } else if (!request->selectedText().isEmpty()) {
      actions = {QWebEnginePage::Copy};
    }
    if (actions.isEmpty()) return;
    auto* menu = new QMenu(view);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto a : actions) menu->addAction(page->action(a));
    menu->popup(view->mapToGlobal(pos));
  });
}

// Takes a pop-up the engine made, and lets it go nowhere.
class PopupSink final : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool acceptNavigationRequest(const QUrl&, NavigationType, bool) override { return false; }
};
}  // namespace

AppPage::AppPage(QWebEngineProfile* profile, bool appOnly, const QString& label, QObject* parent)
    : QWebEnginePage(profile, parent), appOnly_(appOnly), label_(label) {
  connect(this, &QWebEnginePage::featurePermissionRequested, this, &AppPage::onPermission);
  connect(this, &QWebEnginePage::newWindowRequested, this, &AppPage::onNewWindow);
}

void AppPage::onPermission(const QUrl& origin, Feature feature) {
  const bool capture = feature == MediaAudioCapture || feature == MediaVideoCapture ||
                       feature == MediaAudioVideoCapture || feature == DesktopVideoCapture ||
                       feature == DesktopAudioVideoCapture;
  // Camera, microphone and the screen without a prompt for our own pages; nothing for any other
  // origin. The engine has no picker of a screen or window: a screen grant captures the whole
  // screen.
  setFeaturePermission(origin, feature,
                       capture && appOnly_ && isAppOrigin(origin) ? PermissionGrantedByUser : PermissionDeniedByUser);
}

void AppPage::openExternally(const QUrl& url) {
  const PermissionTables& tables = PermissionTables::builtIn();
  if (!appOnly_ || !isAppOrigin(this->url())) return;
  if (!tables.isAllowed(QStringLiteral("plugin:opener|open_url"), label_, true)) return;
  if (!tables.openerAllows(url.toString(QUrl::FullyEncoded))) return;
  QDesktopServices::openUrl(url);
}

void AppPage::onNewWindow(QWebEngineNewWindowRequest& request) {
  if (request.isUserInitiated()) openExternally(request.requestedUrl());
  // The engine holds the opener until the new page is taken. It is taken by a page without a
  // view that is deleted soon after, so nothing shows and nothing stays. (Deleted at once, the
  // opener's renderer is left waiting.)
  auto* sink = new PopupSink(profile(), this);
  request.openIn(sink);
  QTimer::singleShot(kPopupSinkLife, sink, [sink] { delete sink; });
}

bool AppPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // An outside page, or any frame inside one, never loads or frames the private origin.
  if (!appOnly_) return displayable(url);
  if (isAppOrigin(url)) return true;
  if (!isMainFrame) return displayable(url);
  if (type == NavigationTypeLinkClicked) openExternally(url);
  return false;
}

bool AppPage::javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& defaultValue, QString* result) {
  // Our own pages ask for short texts this way; nobody else gets a native dialog.
  if (!appOnly_ || !isAppOrigin(origin) || !isAppOrigin(url())) return false;
  return QWebEnginePage::javaScriptPrompt(origin, msg, defaultValue, result);
}

AppWindow::AppWindow(const WindowConfig& config, QWebEngineProfile* profile, bool appPage)
    : QWidget(nullptr), config_(config) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle(config.title);
  Qt::WindowFlags flags = Qt::Window;
  if (!config.decorations) flags |= Qt::FramelessWindowHint;
  // A frameless window keeps no title bar hints at all (they would bring the frame back).
  if (config.decorations && (!config.maximizable || !config.resizable)) {
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (config.minimizable) flags |= Qt::WindowMinimizeButtonHint;
  }
  if (config.alwaysOnTop) flags |= Qt::WindowStaysOnTopHint;
  if (config.skipTaskbar) flags |= Qt::Tool;
  // A toast must never take the keyboard from the user typing elsewhere: once focused, the
  // pinned-window policy would also drop its always-on-top.
  if (config.label.startsWith(QLatin1String("toast-"))) flags |= Qt::WindowDoesNotAcceptFocus;
  setWindowFlags(flags);
  if (config.transparent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  view_ = new QWebEngineView(this);
  page_ = new AppPage(profile, appPage, config.label, view_);
  if (config.transparent) page_->setBackgroundColor(Qt::transparent);
  page_->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  page_->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, appPage);
  page_->settings()->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);
  // "Copy text" writes the clipboard from script; the engine refuses that by default. Only app
  // pages get it (AppPage keeps their top frame on our origin): an outside page never replaces
  // what the user copied. Reading the clipboard (JavascriptCanPaste) stays off.
  page_->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, appPage);
  view_->setPage(page_);
  offerEditingMenuOnly(view_, page_);
  layout->addWidget(view_);

  if (config.minWidth > 0 || config.minHeight > 0) setMinimumSize(config.minWidth, config.minHeight);
  if (config.width > 0 && config.height > 0) resizeTo(QSize(config.width, config.height));
  if (!config.resizable && config.width > 0 && config.height > 0) setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  if (config.center) centerOnScreen();
  setTheme(config.theme);
  // Lay the view out now, so a page in a hidden window already has its real viewport.
  layout->activate();
  view_->resize(size());
}

AppWindow::~AppWindow() = default;

void AppWindow::load(const QUrl& url) { page_->load(url); }

void AppWindow::startHidden() {
  if (QWidget::isVisible()) return;
  offscreen_ = true;
  // Shown off screen first: a window without focus must not become the active one now, or it
  // is activated when it comes on screen.
  if (!config_.focus) setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_DontShowOnScreen);
  QWidget::setVisible(true);
}

void AppWindow::setVisible(bool visible) {
  // A shown window that hides goes back off screen, still shown to the engine, so that its page
  // keeps its frames and timer rate; only a window that closes is hidden for real.
  const bool onScreen = QWidget::isVisible() && !offscreen_;
  if (closing_ || (!offscreen_ && (visible || !onScreen))) {
    QWidget::setVisible(visible);
    return;
  }
  if (offscreen_ && !visible) return;
  VisibilitySwitch quiet(this);
  QWidget::setVisible(false);
  offscreen_ = !visible;
  setAttribute(Qt::WA_DontShowOnScreen, offscreen_);
  // Off screen the view may still hold a frame from before its last resize: render its scene
  // now, so that the window maps with the page's latest frame.
  if (visible)
    for (auto* qw : findChildren<QQuickWidget*>()) qw->grabFramebuffer();
  QWidget::setVisible(true);
}

void AppWindow::setTheme(const QString& theme) {
  theme_ = theme;
  // Linux has no per-window dark frame; the window's palette follows the theme instead.
  QPalette pal = palette();
  if (theme == QLatin1String("dark")) {
    pal.setColor(QPalette::Window, QColor(0x2e, 0x34, 0x40));
    pal.setColor(QPalette::WindowText, Qt::white);
  } else if (theme == QLatin1String("light")) {
    pal.setColor(QPalette::Window, QColor(0xec, 0xef, 0xf4));
    pal.setColor(QPalette::WindowText, Qt::black);
  } else {
    pal = QGuiApplication::palette();
  }
  setPalette(pal);
}

bool AppWindow::alwaysOnTop() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

void AppWindow::setAlwaysOnTop(bool on) {
  if (alwaysOnTop() == on) return;
  QWindow* native = windowHandle();
  if (!native || !testAttribute(Qt::WA_WState_Created)) {
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    return;
  }
  // Only the window manager's state changes: setting the widget's flags would re-create the
  // native window, which unmaps it and may focus it when it comes back.
  overrideWindowFlags(windowFlags().setFlag(Qt::WindowStaysOnTopHint, on));
  native->setFlag(Qt::WindowStaysOnTopHint, on);
}

void AppWindow::centerOnScreen() {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void AppWindow::resizeTo(QSize logical) {
  const QSize size = logical.expandedTo(QSize(config_.minWidth, config_.minHeight));
  // Not resizable from the frame: minimum = maximum in the size hints, so the window manager
  // offers neither a resize nor a maximise. (A Motif function mask would say the same, but
  // openbox then refuses moves too, and the page drags the window by its drag region.)
  if (!config_.resizable)
    setFixedSize(size);
  else
    resize(size);
}

void AppWindow::resizeForPage(QSize logical) {
  if (!config_.resizable) {
    resizeTo(logical);
    return;
  }
  const QSize floor = QSize(config_.minWidth, config_.minHeight).boundedTo(logical.expandedTo(QSize(1, 1)));
  config_.minWidth = floor.width();
  config_.minHeight = floor.height();
  setMinimumSize(floor);
  resize(logical.expandedTo(floor));
}

void AppWindow::destroyWindow() {
  destroying_ = true;
  close();
}

void AppWindow::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ActivationChange) {
    const bool active = isActiveWindow();
    if (active != lastActive_) {
      lastActive_ = active;
      emit focusChanged(active);
    }
  }
  QWidget::changeEvent(e);
}

void AppWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  emit resized(size() * devicePixelRatioF());
}

void AppWindow::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  emit moved(pos());
}

void AppWindow::closeEvent(QCloseEvent* e) {
  if (pageHandlesClose_ && !destroying_) {
    e->ignore();
    emit closeRequested();
    return;
  }
  e->accept();
  closing_ = true;
  emit windowDestroyed(config_.label);
  deleteLater();
}

}  // namespace bramlyne::platform
