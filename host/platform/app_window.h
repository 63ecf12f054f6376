#pragma once
// A top-level frameless window holding one web view, known by its label.
#include "core/app_record.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWidget>

class QWebEngineNewWindowRequest;
class QWebEngineView;
class QWebEngineProfile;

namespace bramlyne::platform {

// A page of a window. App pages stay on the private origin: any other top-frame navigation is
// cancelled, and a link the user follows goes to the system's handler when the window may use
// the opener and the address is in its scope. Outside pages never reach the private origin.
// No page ever gets a second page (pop-ups open nothing) or a native alert or confirm.
class AppPage final : public QWebEnginePage {
  Q_OBJECT
 public:
  AppPage(QWebEngineProfile* profile, bool appOnly, const QString& label, QObject* parent);
  bool appOnly() const { return appOnly_; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  void javaScriptAlert(const QUrl&, const QString&) override {}
  bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
  bool javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& defaultValue, QString* result) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

 private:
  void onPermission(const QUrl& origin, Feature feature);
  void onNewWindow(QWebEngineNewWindowRequest& request);
  // Hands `url` to the system's handler when this window may open it.
  void openExternally(const QUrl& url);
  bool appOnly_;
  QString label_;
};

class AppWindow final : public QWidget {
  Q_OBJECT
 public:
  AppWindow(const WindowConfig& config, QWebEngineProfile* profile, bool appPage);
  ~AppWindow() override;

  const QString& label() const { return config_.label; }
  const WindowConfig& config() const { return config_; }
  QWebEngineView* view() const { return view_; }
  AppPage* page() const { return page_; }

  // Window theme as the page set it ("light", "dark" or "" for the system's).
  QString theme() const { return theme_; }
  void setTheme(const QString& theme);

  bool alwaysOnTop() const;
  void setAlwaysOnTop(bool on);
  void centerOnScreen();
  // The page's size request: held at the minimum, and for a window the user may not resize
  // the new size is also its only size.
  void resizeTo(QSize logical);
  // A page's size request: a window the user may resize takes the size asked for, its minimum
  // lowered to it when smaller (a room window's compact size is below the minimum it opens
  // with); any other window as resizeTo.
  void resizeForPage(QSize logical);
  // When set, a close from the window manager is handed to the page instead of carried out.
  void setPageHandlesClose(bool on) { pageHandlesClose_ = on; }
  // Closes for real, whatever the page listens to.
  void destroyWindow();
  void load(const QUrl& url);

  // Shows the window to the web engine but maps nothing: a window that starts hidden still gets
  // animation frames and full-rate timers, and has its first frame ready when it is revealed.
  // Hiding a shown window returns it to that state.
  void startHidden();
  // What the user sees: a window off screen counts as hidden. Callers go through these, not
  // through QWidget's.
  bool isVisible() const { return QWidget::isVisible() && !offscreen_; }
  bool isHidden() const { return !isVisible(); }
  void setVisible(bool visible) override;

 signals:
  void focusChanged(bool focused);
  void resized(const QSize& physical);
  void moved(const QPoint& pos);
  void closeRequested();
  void windowDestroyed(const QString& label);

 protected:
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  WindowConfig config_;
  QWebEngineView* view_ = nullptr;
  AppPage* page_ = nullptr;
  QString theme_;
  bool pageHandlesClose_ = false;
  bool destroying_ = false;
  bool lastActive_ = false;
  bool offscreen_ = false;
  bool closing_ = false;
};

}  // namespace bramlyne::platform
