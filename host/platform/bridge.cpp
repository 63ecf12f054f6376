/*
 * Carries text messages between web pages and the host's dispatcher, and routes named events to
 * the windows that listen for them. A page's post goes through its window's bridge object into
 * handle, which works out who the caller is and passes the text on; the reply returns as a signal
 * on that same bridge object. Events take the other way: deliver looks in the listener table, then
 * sends through the bridge object stored under the window's label. That label is the shared key,
 * so both tables are cleared for it when the window is destroyed.
 */
#include "platform/bridge.h"

#include "core/window_ops.h"

#include "core/dispatcher.h"
#include "core/saved_passwords.h"
#include "platform/app_scheme.h"
#include "platform/app_window.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace bramlyne::platform {

// The bridge object is a child of its window and is deleted with it.
WindowBridge::WindowBridge(AppWindow* window, std::function<void(WindowBridge*, const QString&)> onPost)
    : QObject(window), window_(window), onPost_(std::move(onPost)) {}

QString WindowBridge::label() const { return window_ ? window_->label() : QString(); }

void WindowBridge::post(const QString& text) {
  if (onPost_) onPost_(this, text);
}

// The cap counts ids over the window's events together: three on one event and two on another make
// five held. A refused call adds no event entry, so listens stays false for it.
std::optional<qint64> EventHub::listen(const QString& label, const QString& event) {
  auto& events = byLabel_[label];
  size_t held = 0;
  for (const auto& [name, ids] : events) held += ids.size();
  if (held >= size_t(kMaxListenersPerWindow)) return std::nullopt;
  const qint64 id = next_++;
  events[event].insert(id);
  return id;
}

void EventHub::unlisten(const QString& label, const QString& event, qint64 id) {
  auto l = byLabel_.find(label);
  if (l == byLabel_.end()) return;
  auto e = l->second.find(event);
  if (e == l->second.end()) return;
  e->second.erase(id);
  // listens and listeners test whether the entry exists, not its size, so an empty set left here
  // would still count as listening.
  if (e->second.empty()) l->second.erase(e);
}

bool EventHub::listens(const QString& label, const QString& event) const {
  auto l = byLabel_.find(label);
  return l != byLabel_.end() && l->second.count(event) > 0;
}

void EventHub::forget(const QString& label) { byLabel_.erase(label); }

std::vector<QString> EventHub::listeners(const QString& event) const {
  std::vector<QString> out;
  for (const auto& [label, events] : byLabel_)
    if (events.count(event)) out.push_back(label);
  return out;
}

QString transportScript(const QString& label) {
  QFile lib(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  QString channelLib;
  if (lib.open(QIODevice::ReadOnly)) channelLib = QString::fromUtf8(lib.readAll());
  // QJsonDocument holds an array or an object, so the label travels as a one-element array: main
  // becomes ["main"], and the script reads element 0. JSON quoting also escapes quotes and
  // backslashes in the label.
  const QString labelJson = QString::fromUtf8(QJsonDocument(QJsonArray{label}).toJson(QJsonDocument::Compact));
  // Everything stays inside one function scope: the page sees only the transport.
  return QStringLiteral(R"JS((function () {
  if (window.top !== window || window.bramlyneHostTransport) return;
  %1
  var label = %2[0];
  var queue = [], pending = [], receiver = null, remote = null;
  function deliver(text) {
    if (!receiver) { pending.push(text); return; }
    try { receiver(text); } catch (e) { console.error(e); }
  }
  var transport = Object.freeze({
    label: label,
    post: function (text) { text = String(text); if (remote) remote.post(text); else queue.push(text); },
    setReceiver: function (fn) {
      receiver = typeof fn === 'function' ? fn : null;
      var p = pending; pending = [];
      p.forEach(deliver);
    }
  });
  Object.defineProperty(window, 'bramlyneHostTransport', { value: transport, writable: false, configurable: false });
  if (typeof qt === 'undefined' || !qt.webChannelTransport) return;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    remote = channel.objects.bramlyneBridge;
    remote.message.connect(deliver);
    var q = queue; queue = [];
    q.forEach(function (t) { remote.post(t); });
  });
})();)JS")
      .arg(channelLib, labelJson);
}

Bridge::Bridge(QObject* parent) : QObject(parent) {}

// Must run before the page loads, or its first document starts without the transport.
void Bridge::attach(AppWindow* window) {
  auto* bridge = new WindowBridge(window, [this](WindowBridge* b, const QString& text) { handle(b, text); });
  auto* channel = new QWebChannel(window->page());
  channel->registerObject(QStringLiteral("bramlyneBridge"), bridge);
  window->page()->setWebChannel(channel, QWebEngineScript::MainWorld);

  QWebEngineScript script;
  script.setName(QStringLiteral("bramlyne-transport"));
  script.setSourceCode(transportScript(window->label()));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  window->page()->scripts().insert(script);

  // The handlers below capture the label by value, so the one for windowDestroyed need not read
  // from a window that is going away.
  const QString label = window->label();
  bridges_.insert(label, bridge);
  connect(window, &AppWindow::windowDestroyed, this, [this, label] {
    bridges_.remove(label);
    events_.forget(label);
  });
  // A new document starts with no listeners; the old page's are gone with it.
  connect(window->page(), &QWebEnginePage::loadStarted, this, [this, label] {
    // Ask before forget erases the answer. The callback then turns off the page's hold on closing;
    // otherwise a close request would go to a document with no listener and be dropped in deliver.
    const bool closeHandled = events_.listens(label, QStringLiteral("window:close-requested"));
    events_.forget(label);
    if (closeHandled && onListenChanged) onListenChanged(label, QStringLiteral("window:close-requested"), false);
  });
  // Window events reach the page only when it listens.
  connect(window, &AppWindow::focusChanged, this, [this, label](bool focused) {
    deliver(label, QStringLiteral("window:focus-changed"), QJsonObject{{"focused", focused}}, QStringLiteral("host"));
  });
  connect(window, &AppWindow::resized, this, [this, label](const QSize& s) {
    deliver(label, QStringLiteral("window:resized"), QJsonObject{{"width", s.width()}, {"height", s.height()}},
            QStringLiteral("host"));
  });
  connect(window, &AppWindow::moved, this, [this, label](const QPoint& p) {
    deliver(label, QStringLiteral("window:moved"), QJsonObject{{"x", p.x()}, {"y", p.y()}}, QStringLiteral("host"));
  });
  connect(window, &AppWindow::closeRequested, this, [this, label] {
    deliver(label, QStringLiteral("window:close-requested"), QJsonObject{}, QStringLiteral("host"));
  });
}

void Bridge::handle(WindowBridge* bridge, const QString& text) {
  AppWindow* w = bridge->window();
  if (!w || !dispatcher_) return;
  // The page must still be on the private origin when it calls.
  const CallerInfo caller{w->label(), isAppOrigin(w->page()->url())};
  // The reply may come after the window has gone; the pointer is then null and the reply is
  // dropped.
  QPointer<WindowBridge> target(bridge);
  // A request may carry a password: its bytes are zeroed once parsed.
  QByteArray request = text.toUtf8();
  dispatcher_->handleMessage(caller, request, [target](const QByteArray& reply) {
    if (target) target->send(reply);
  });
  wipe(request);
}

// A resize to 800 by 600 is sent as
// {"event":"window:resized","payload":{"height":600,"width":800},"source":"host"}. With no
// listener or no bridge object the event is dropped, not queued.
void Bridge::deliver(const QString& label, const QString& event, const QJsonValue& payload, const QString& source) {
  if (!events_.listens(label, event)) return;
  WindowBridge* b = bridges_.value(label);
  if (!b) return;
  const QJsonObject msg{{"event", event}, {"payload", payload}, {"source", source}};
  b->send(QJsonDocument(msg).toJson(QJsonDocument::Compact));
}

void Bridge::broadcast(const QString& event, const QJsonValue& payload, const QString& source) {
  // listeners returns its own list of labels, so a change to the table during the loop cannot
  // upset it; deliver checks each label again.
  for (const QString& label : events_.listeners(event)) deliver(label, event, payload, source);
}

}  // namespace bramlyne::platform
