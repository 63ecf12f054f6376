#pragma once
// What the shell's operations act on: the app windows by label and the screens, the events
// between pages, and the system's opener. Real implementations in host/platform/window_ops;
// fakes in the tests. The shell table reads and bounds every argument before it calls these,
// and calls a window's operations only after exists(label) said yes.
#include "core/app_record.h"
#include "core/host_services.h"

#include <QJsonValue>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <vector>

namespace bramlyne {

// A screen, in logical pixels; `scale` turns them into physical ones.
struct Monitor {
  QString name;
  QRect geometry;
  QRect workArea;
  double scale = 1;
};

// A window a page asked for, its options already read and bounded.
struct NewWindow {
  WindowConfig config;             // `visible` and `focus` as asked; the window maps only once placed
  QString appPage;                 // path and query on the private origin, when `outsideUrl` is empty
  QUrl outsideUrl;                 // an outside web page: no bridge, no private origin
  std::optional<QPoint> position;  // logical
};

class WindowOps : public WindowShell {
 public:
  // The desktop.
  virtual QStringList labels() const = 0;
  virtual QPoint cursorPosition() const = 0;
  virtual std::optional<Monitor> primaryMonitor() const = 0;
  virtual std::vector<Monitor> monitors() const = 0;
  // The whole desktop's size in logical pixels; empty when no screen is known.
  virtual QSize desktopSize() const = 0;
  // Whether a tray host shows tray icons; without one a hidden window cannot be reached.
  virtual bool systemTrayAvailable() const = 0;

  // A window's state.
  virtual bool isMinimized(const QString& label) const = 0;
  virtual bool isMaximized(const QString& label) const = 0;
  virtual bool isFullScreen(const QString& label) const = 0;
  virtual bool isAlwaysOnTop(const QString& label) const = 0;
  virtual bool isEnabled(const QString& label) const = 0;
  // The settings it was created with (decorations, resizable, ...).
  virtual WindowConfig settings(const QString& label) const = 0;
  virtual QString title(const QString& label) const = 0;
  // "light", "dark" or empty for the system's.
  virtual QString theme(const QString& label) const = 0;
  virtual double scaleFactor(const QString& label) const = 0;
  // Logical pixels: the page area, and the window with its frame.
  virtual QRect innerGeometry(const QString& label) const = 0;
  virtual QRect outerGeometry(const QString& label) const = 0;
  virtual std::optional<Monitor> currentMonitor(const QString& label) const = 0;

  // A window's steps (those of WindowShell included).
  virtual void minimize(const QString& label) = 0;
  virtual void maximize(const QString& label) = 0;
  virtual void unmaximize(const QString& label) = 0;  // nothing when not maximized
  virtual void setFullScreen(const QString& label, bool on) = 0;
  virtual void center(const QString& label) = 0;
  virtual void setTitle(const QString& label, const QString& title) = 0;
  virtual void setTheme(const QString& label, const QString& theme) = 0;
  virtual void requestAttention(const QString& label) = 0;
  virtual void resize(const QString& label, QSize logical) = 0;
  virtual void move(const QString& label, QPoint logical) = 0;
  virtual void startDragging(const QString& label) = 0;
  virtual void startResizeDragging(const QString& label, Qt::Edges edges) = 0;
  // close() asks the page when it listens for close requests; destroy() never does.
  virtual void close(const QString& label) = 0;
  virtual void destroy(const QString& label) = 0;

  // Creates, places and (when asked) shows and focuses the window; the error text when the
  // label is taken or its data cannot be made.
  virtual std::optional<QString> create(const NewWindow& window) = 0;
};

// A page that listens without end would grow the host's table without end.
inline constexpr int kMaxListenersPerWindow = 1024;

// Events between pages, by window label; `source` is the sending window's label.
class PageEvents {
 public:
  virtual ~PageEvents() = default;
  // Answers the listener's id (never reused), or nullopt when the window already holds
  // kMaxListenersPerWindow listeners.
  virtual std::optional<qint64> listen(const QString& label, const QString& event) = 0;
  virtual void unlisten(const QString& label, const QString& event, qint64 id) = 0;
  virtual void emitToAll(const QString& event, const QJsonValue& payload, const QString& source) = 0;
  virtual void emitTo(const QString& target, const QString& event, const QJsonValue& payload,
                      const QString& source) = 0;
};

// The system's handlers for URLs and files.
class SystemOpener {
 public:
  virtual ~SystemOpener() = default;
  // False when no application takes the URL.
  virtual bool openUrl(const QUrl& url) = 0;
  virtual bool fileExists(const QString& path) const = 0;
  // Shows the folder that holds `path` in the file manager; false when none opened.
  virtual bool showFolderOf(const QString& path) = 0;
};

}  // namespace bramlyne
