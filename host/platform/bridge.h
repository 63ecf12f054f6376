#pragma once
// The page bridge: one object per app window on Qt WebChannel, the transport script every app
// page gets in its top frame, and the events between windows.
#include "core/host_services.h"

#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace bramlyne {
class Dispatcher;
}

namespace bramlyne::platform {

class AppWindow;

// Registered on one window's page as "bramlyneBridge". It knows its own window's label; the
// caller's label never comes from what the page sends.
class WindowBridge final : public QObject {
  Q_OBJECT
 public:
  WindowBridge(AppWindow* window, std::function<void(WindowBridge*, const QString&)> onPost);
  AppWindow* window() const { return window_; }
  QString label() const;
  void send(const QByteArray& text) { emit message(QString::fromUtf8(text)); }

  Q_INVOKABLE void post(const QString& text);

 signals:
  void message(const QString& text);

 private:
  QPointer<AppWindow> window_;
  std::function<void(WindowBridge*, const QString&)> onPost_;
};

// Which window listens to which event, and delivery of events to pages.
class EventHub {
 public:
  std::optional<qint64> listen(const QString& label, const QString& event);
  void unlisten(const QString& label, const QString& event, qint64 id);
  bool listens(const QString& label, const QString& event) const;
  void forget(const QString& label);
  // The labels that listen to `event`.
  std::vector<QString> listeners(const QString& event) const;

 private:
  qint64 next_ = 1;
  std::map<QString, std::map<QString, std::set<qint64>>> byLabel_;
};

class Bridge final : public QObject {
  Q_OBJECT
 public:
  explicit Bridge(QObject* parent = nullptr);
  void setDispatcher(Dispatcher* d) { dispatcher_ = d; }
  EventHub& events() { return events_; }

  // Gives an app window its bridge object, channel and transport script.
  void attach(AppWindow* window);

  // Delivers an event to one window when it listens to it.
  void deliver(const QString& label, const QString& event, const QJsonValue& payload, const QString& source);
  // To every window that listens.
  void broadcast(const QString& event, const QJsonValue& payload, const QString& source);

  // Called when a window starts or stops listening to an event.
  std::function<void(const QString& label, const QString& event, bool listening)> onListenChanged;

 private:
  void handle(WindowBridge* bridge, const QString& text);

  Dispatcher* dispatcher_ = nullptr;
  EventHub events_;
  QHash<QString, QPointer<WindowBridge>> bridges_;
};

// The script that defines window.bramlyneHostTransport in a page's top frame.
QString transportScript(const QString& label);

}  // namespace bramlyne::platform
