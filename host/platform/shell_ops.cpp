/*
 * Answers the requests that pages send as "plugin:<facility>|<command>" and carries out window
 * steps by label for the host. PlatformShellOperations::call splits the key, picks the handler for
 * the facility and passes its Reply to the callback before returning. The handlers look windows up
 * in the shared Shell and send events through the Bridge. A command that a handler does not know
 * comes back as a bare "not supported" failure, which call completes with the full key. Sizes and
 * positions from a page go through the clamping helpers before a window sees them.
 */
#include "platform/shell_ops.h"

#include "core/app_record.h"
#include "platform/app_scheme.h"
#include "platform/app_window.h"
#include "platform/bridge.h"
#include "platform/shell.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QScreen>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>

namespace bramlyne::platform {

namespace {

QString toQ(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QJsonObject sizeJson(QSize s) { return {{"width", s.width()}, {"height", s.height()}}; }
QJsonObject pointJson(QPoint p) { return {{"x", p.x()}, {"y", p.y()}}; }

// Qt gives screen geometry in logical pixels, so position and size are multiplied by the pixel
// ratio and cut to whole numbers: a 1280x720 screen at ratio 1.5 is reported as 1920x1080. A null
// screen becomes JSON null, so callers can pass whatever Qt hands them.
QJsonValue monitorJson(QScreen* screen) {
  if (!screen) return QJsonValue(QJsonValue::Null);
  const qreal f = screen->devicePixelRatio();
  const QRect g = screen->geometry();
  const QRect a = screen->availableGeometry();
  auto phys = [f](QRect r) {
    return QJsonObject{{"position", pointJson(QPoint(int(r.x() * f), int(r.y() * f)))},
                       {"size", sizeJson(QSize(int(r.width() * f), int(r.height() * f)))}};
  };
  // The full geometry is lifted to the top level of the result, while the work area stays a nested
  // object.
  const QJsonObject full = phys(g);
  return QJsonObject{{"name", screen->name()},
                     {"position", full["position"]},
                     {"size", full["size"]},
                     {"workArea", phys(a)},
                     {"scaleFactor", f}};
}

// {type: "Logical"|"Physical", width, height} (or x, y) into logical pixels.
std::optional<QPointF> readPair(const QJsonObject& args, const char* a, const char* b, qreal scale) {
  const QJsonValue v = args.value(QStringLiteral("value"));
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  // Both members must be JSON numbers. A missing member or a numeric string gives nullopt, so the
  // caller can refuse the request instead of working with 0.
  if (!o.value(QLatin1String(a)).isDouble() || !o.value(QLatin1String(b)).isDouble()) return std::nullopt;
  // Only the exact word "Physical" is scaled: 3000 physical pixels at scale 1.5 become 2000
  // logical ones. A missing or different type is read as logical.
  const bool physical = o.value(QStringLiteral("type")).toString() == QLatin1String("Physical");
  const qreal k = physical ? 1.0 / scale : 1.0;
  return QPointF(o.value(QLatin1String(a)).toDouble() * k, o.value(QLatin1String(b)).toDouble() * k);
}

// Bounds for what a page asks of a window's geometry. A window larger than the whole desktop
// is of no use and its surface alone can exhaust the process; X11 coordinates are 16-bit.
QSize largestWindow() {
  // The virtual size spans all screens of the desktop. The fixed size steps in when there is no
  // screen or its size is empty, so the result is never empty; boundedLength depends on that,
  // because std::clamp needs min to be no larger than max.
  const QScreen* s = QGuiApplication::primaryScreen();
  const QSize desktop = s ? s->virtualSize() : QSize();
  return desktop.isEmpty() ? QSize(7680, 4320) : desktop;
}
// Clamping happens in double, before rounding, so a huge value cannot overflow the int. With max
// 1920, 5000 gives 1920 and 0.2 gives 1.
int boundedLength(double v, int max, int min = 1) { return qRound(std::clamp(v, double(min), double(max))); }
int boundedCoordinate(double v) { return qRound(std::clamp(v, -32767.0, 32767.0)); }

// An unknown direction yields no edges at all, which start_resize_dragging treats as a bad
// argument.
Qt::Edges edgesFor(const QString& dir) {
  static const QHash<QString, Qt::Edges> map{
      {"East", Qt::RightEdge},
      {"West", Qt::LeftEdge},
      {"North", Qt::TopEdge},
      {"South", Qt::BottomEdge},
      {"NorthEast", Qt::TopEdge | Qt::RightEdge},
      {"NorthWest", Qt::TopEdge | Qt::LeftEdge},
      {"SouthEast", Qt::BottomEdge | Qt::RightEdge},
      {"SouthWest", Qt::BottomEdge | Qt::LeftEdge},
  };
  return map.value(dir, Qt::Edges());
}

// The text must not begin with "not supported", or call would replace it and the reason would be
// lost.
Reply bad(const QString& key, const QString& what) {
  return Reply::failure(QStringLiteral("invalid args for %1: %2").arg(key, what));
}

}  // namespace

bool PlatformWindows::exists(const QString& label) const { return shell_.window(label) != nullptr; }
// False means either hidden or no such window; exists tells the two apart.
bool PlatformWindows::isVisible(const QString& label) const {
  auto* w = shell_.window(label);
  return w && w->isVisible();
}
bool PlatformWindows::isFocused(const QString& label) const {
  auto* w = shell_.window(label);
  return w && w->isActiveWindow();
}
// The result says whether the window was found, not whether the step took visible effect. The
// other steps of this class answer in the same way.
bool PlatformWindows::show(const QString& label) {
  auto* w = shell_.window(label);
  if (!w) return false;
  w->show();
  return true;
}
bool PlatformWindows::hide(const QString& label) {
  auto* w = shell_.window(label);
  if (!w) return false;
  w->hide();
  return true;
}
bool PlatformWindows::unminimize(const QString& label) {
  auto* w = shell_.window(label);
  if (!w) return false;
  // Clears only the minimized bit, so a window that was maximized before comes back maximized.
  if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
  return true;
}
bool PlatformWindows::setFocus(const QString& label) {
  auto* w = shell_.window(label);
  if (!w) return false;
  // Raising changes only the stacking order; keyboard focus is a separate request, which the
  // window manager may decline.
  w->raise();
  w->activateWindow();
  return true;
}
bool PlatformWindows::setAlwaysOnTop(const QString& label, bool onTop) {
  auto* w = shell_.window(label);
  if (!w) return false;
  w->setAlwaysOnTop(onTop);
  return true;
}

// Runs the reply exactly once on either path, before returning.
void PlatformShellOperations::call(const CallerInfo& caller, const QString& key, const QJsonObject& args,
                                   ReplyFn reply) {
  // "plugin:window|set_size" splits into "window" and "set_size". Hyphens are accepted in the
  // facility but not in the command, and neither part may hold capitals or digits.
  static const QRegularExpression re(QStringLiteral("^plugin:([a-z_-]+)\\|([a-z_]+)$"));
  const auto m = re.match(key);
  if (!m.hasMatch()) return reply(Reply::failure(QStringLiteral("not supported: %1").arg(key)));
  const QString facility = m.captured(1), command = m.captured(2);
  // This preset failure is what the page receives when no facility below matches.
  Reply r = Reply::failure(QStringLiteral("not supported: %1").arg(key));
  if (facility == QLatin1String("window")) r = window(caller, command, args);
  else if (facility == QLatin1String("event")) r = event(caller, command, args);
  else if (facility == QLatin1String("webview")) r = webview(caller, command, args);
  else if (facility == QLatin1String("app")) r = app(command);
  else if (facility == QLatin1String("opener")) r = opener(command, args);
  // Handlers see only the command, so their bare "not supported" is given the full key here. Other
  // errors, such as a window that was not found, pass unchanged.
  if (!r.ok && r.error.startsWith(QLatin1String("not supported"))) r.error = QStringLiteral("not supported: %1").arg(key);
  reply(std::move(r));
}

// The order of the sections matters. Commands about the whole desktop come first and work without
// a target window; everything after the lookup may use w without a null check.
Reply PlatformShellOperations::window(const CallerInfo& caller, const QString& c, const QJsonObject& args) {
  const QString key = QStringLiteral("plugin:window|") + c;
  if (c == QLatin1String("get_all_windows")) {
    QJsonArray labels;
    for (AppWindow* w : shell_.windows()) labels.append(w->label());
    return Reply::success(labels);
  }
  if (c == QLatin1String("cursor_position")) return Reply::success(pointJson(QCursor::pos()));
  if (c == QLatin1String("primary_monitor")) return Reply::success(monitorJson(QGuiApplication::primaryScreen()));
  if (c == QLatin1String("available_monitors")) {
    QJsonArray all;
    for (QScreen* s : QGuiApplication::screens()) all.append(monitorJson(s));
    return Reply::success(all);
  }

  // No label means the caller's own window; a label of another type is not taken as one.
  const QJsonValue labelValue = args.value(QStringLiteral("label"));
  // toString below falls back to the caller's label for any value that is not text, so without
  // this check a label of 5 would act on the caller's own window. An explicit null is refused as
  // well.
  if (!labelValue.isUndefined() && !labelValue.isString()) return bad(key, QStringLiteral("label must be text"));
  const QString label = labelValue.toString(caller.label);
  AppWindow* w = shell_.window(label);
  if (!w) return Reply::failure(QStringLiteral("window not found: %1").arg(label));
  // Multiplies logical pixels into physical ones for the position and size replies, and is what
  // readPair divides by for the opposite direction.
  const qreal scale = w->devicePixelRatioF();
  const QJsonValue value = args.value(QStringLiteral("value"));

  // Queries.
  if (c == QLatin1String("is_visible")) return Reply::success(w->isVisible());
  if (c == QLatin1String("is_minimized")) return Reply::success(w->isMinimized());
  if (c == QLatin1String("is_maximized")) return Reply::success(w->isMaximized());
  if (c == QLatin1String("is_fullscreen")) return Reply::success(w->isFullScreen());
  if (c == QLatin1String("is_focused")) return Reply::success(w->isActiveWindow());
  if (c == QLatin1String("is_always_on_top")) return Reply::success(w->alwaysOnTop());
  // This and the next four answers, apart from is_enabled, are read from the window's config and
  // not from the state of the widget.
  if (c == QLatin1String("is_decorated")) return Reply::success(w->config().decorations);
  if (c == QLatin1String("is_resizable")) return Reply::success(w->config().resizable);
  if (c == QLatin1String("is_maximizable")) return Reply::success(w->config().maximizable);
  if (c == QLatin1String("is_minimizable")) return Reply::success(w->config().minimizable);
  if (c == QLatin1String("is_closable")) return Reply::success(w->config().closable);
  if (c == QLatin1String("is_enabled")) return Reply::success(w->isEnabled());
  if (c == QLatin1String("title")) return Reply::success(w->windowTitle());
  // An empty theme is reported as "dark", so the page gets a name in either case.
  if (c == QLatin1String("theme"))
    return Reply::success(w->theme().isEmpty() ? QJsonValue(QStringLiteral("dark")) : QJsonValue(w->theme()));
  if (c == QLatin1String("scale_factor")) return Reply::success(scale);
  if (c == QLatin1String("outer_position") || c == QLatin1String("inner_position")) {
    // The outer position includes the window frame and the inner one does not. An inner corner at
    // (100, 130) with scale 1.5 is reported as (150, 195).
    const QPoint p = c == QLatin1String("outer_position") ? w->frameGeometry().topLeft() : w->geometry().topLeft();
    return Reply::success(pointJson(QPoint(int(p.x() * scale), int(p.y() * scale))));
  }
  if (c == QLatin1String("inner_size") || c == QLatin1String("outer_size")) {
    const QSize s = c == QLatin1String("inner_size") ? w->size() : w->frameGeometry().size();
    return Reply::success(sizeJson(QSize(int(s.width() * scale), int(s.height() * scale))));
  }
  if (c == QLatin1String("current_monitor")) return Reply::success(monitorJson(w->screen()));

  // Steps.
  if (c == QLatin1String("show")) {
    w->show();
    return Reply::success();
  }
  if (c == QLatin1String("hide")) {
    w->hide();
    return Reply::success();
  }
  if (c == QLatin1String("minimize")) {
    w->showMinimized();
    return Reply::success();
  }
  if (c == QLatin1String("unminimize")) {
    if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    return Reply::success();
  }
  if (c == QLatin1String("set_focus")) {
    w->raise();
    w->activateWindow();
    return Reply::success();
  }
  if (c == QLatin1String("center")) {
    w->centerOnScreen();
    return Reply::success();
  }
  if (c == QLatin1String("maximize")) {
    w->showMaximized();
    return Reply::success();
  }
  if (c == QLatin1String("unmaximize")) {
    // showNormal also ends full screen and shows a hidden window, so it runs only when there is a
    // maximized state to undo.
    if (w->isMaximized()) w->showNormal();
    return Reply::success();
  }
  if (c == QLatin1String("toggle_maximize") || c == QLatin1String("internal_toggle_maximize")) {
    if (w->isMaximized()) w->showNormal();
    else w->showMaximized();
    return Reply::success();
  }
  if (c == QLatin1String("set_fullscreen")) {
    // toBool would read a missing or mistyped value as false and take the window out of full
    // screen, hence the type check first.
    if (!value.isBool()) return bad(key, QStringLiteral("value must be a boolean"));
    // showNormal clears the maximized and minimized states together with full screen.
    if (value.toBool()) w->showFullScreen();
    else w->showNormal();
    return Reply::success();
  }
  if (c == QLatin1String("set_always_on_top")) {
    if (!value.isBool()) return bad(key, QStringLiteral("value must be a boolean"));
    w->setAlwaysOnTop(value.toBool());
    return Reply::success();
  }
  if (c == QLatin1String("set_title")) {
    if (!value.isString()) return bad(key, QStringLiteral("value must be text"));
    w->setWindowTitle(value.toString());
    return Reply::success();
  }
  if (c == QLatin1String("set_theme")) {
    // Null and a missing value both turn into an empty string below, which is passed on as no
    // named theme. A number or an object is refused instead of being mistaken for that.
    if (!value.isNull() && !value.isUndefined() && !value.isString()) return bad(key, QStringLiteral("value must be text or null"));
    const QString t = value.toString();
    if (!t.isEmpty() && t != QLatin1String("light") && t != QLatin1String("dark"))
      return bad(key, QStringLiteral("unknown theme %1").arg(t));
    w->setTheme(t);
    return Reply::success();
  }
  if (c == QLatin1String("request_user_attention")) {
    // Null or no value asks for nothing and still succeeds. A duration of 0 keeps the alert going
    // until the window becomes active.
    if (!value.isNull() && !value.isUndefined()) QApplication::alert(w, 0);
    return Reply::success();
  }
  if (c == QLatin1String("set_size")) {
    // The pair carries the width in x and the height in y, already in logical pixels: 3000x1500
    // physical at scale 1.5 resizes to 2000x1000, if the desktop is that large.
    auto s = readPair(args, "width", "height", scale);
    if (!s) return bad(key, QStringLiteral("value must be a size"));
    const QSize max = largestWindow();
    w->resize(boundedLength(s->x(), max.width()), boundedLength(s->y(), max.height()));
    return Reply::success();
  }
  if (c == QLatin1String("set_position")) {
    auto p = readPair(args, "x", "y", scale);
    if (!p) return bad(key, QStringLiteral("value must be a position"));
    // Clamped after the conversion to logical pixels, so the limit applies to the numbers that
    // move receives.
    w->move(boundedCoordinate(p->x()), boundedCoordinate(p->y()));
    return Reply::success();
  }
  if (c == QLatin1String("start_dragging")) {
    // The handle is null until the native window has been created. The drag is then skipped and
    // the reply is still a success.
    if (w->windowHandle()) w->windowHandle()->startSystemMove();
    return Reply::success();
  }
  if (c == QLatin1String("start_resize_dragging")) {
    // A missing value or one that is not text becomes an empty string, matches no direction and is
    // refused below.
    const Qt::Edges edges = edgesFor(value.toString());
    if (!edges) return bad(key, QStringLiteral("unknown direction"));
    if (w->windowHandle()) w->windowHandle()->startSystemResize(edges);
    return Reply::success();
  }
  if (c == QLatin1String("close")) {
    // close sends a close event that the window can ignore; the reply is a success in both cases.
    w->close();
    return Reply::success();
  }
  if (c == QLatin1String("destroy")) {
    w->destroyWindow();
    return Reply::success();
  }
  return Reply::failure(QStringLiteral("not supported"));
}

// The event name is checked before the command, so an unknown command without a name fails with
// invalid args and not with "not supported".
Reply PlatformShellOperations::event(const CallerInfo& caller, const QString& c, const QJsonObject& args) {
  const QString key = QStringLiteral("plugin:event|") + c;
  const QJsonValue name = args.value(QStringLiteral("event"));
  if (!name.isString() || name.toString().isEmpty()) return bad(key, QStringLiteral("event must be a name"));
  const QString event = name.toString();
  if (c == QLatin1String("listen")) {
    // Must be read before listen adds the entry, since afterwards the answer would be true every
    // time. It limits the callback to the first listener this window has for the event.
    const bool first = !bridge_.events().listens(caller.label, event);
    const int id = bridge_.events().listen(caller.label, event);
    if (first && bridge_.onListenChanged) bridge_.onListenChanged(caller.label, event, true);
    return Reply::success(id);
  }
  if (c == QLatin1String("unlisten")) {
    bridge_.events().unlisten(caller.label, event, args.value(QStringLiteral("eventId")).toInt());
    // Asked after the removal, so the callback hears false only when this window has no listener
    // left for the event.
    if (!bridge_.events().listens(caller.label, event) && bridge_.onListenChanged)
      bridge_.onListenChanged(caller.label, event, false);
    return Reply::success();
  }
  // A missing payload is sent as JSON null, so the bridge is not handed an undefined value.
  const QJsonValue payload = args.contains(QStringLiteral("payload")) ? args.value(QStringLiteral("payload"))
                                                                       : QJsonValue(QJsonValue::Null);
  if (c == QLatin1String("emit")) {
    bridge_.broadcast(event, payload, caller.label);
    return Reply::success();
  }
  if (c == QLatin1String("emit_to")) {
    // The target may be a plain label or an object that holds one: "main" and {"label": "main"}
    // mean the same.
    QJsonValue target = args.value(QStringLiteral("target"));
    if (target.isObject()) target = target.toObject().value(QStringLiteral("label"));
    if (!target.isString()) return bad(key, QStringLiteral("target must be a window label"));
    // The outcome of the delivery is not looked at, so success means only that the request was
    // well formed.
    bridge_.deliver(target.toString(), event, payload, caller.label);
    return Reply::success();
  }
  return Reply::failure(QStringLiteral("not supported"));
}

// Creating a window follows a fixed order: check the options, create it hidden, move it, then show
// and focus it.
Reply PlatformShellOperations::webview(const CallerInfo&, const QString& c, const QJsonObject& args) {
  const QString key = QStringLiteral("plugin:webview|") + c;
  if (c == QLatin1String("get_all_webviews")) {
    QJsonArray labels;
    for (AppWindow* w : shell_.windows()) labels.append(w->label());
    return Reply::success(labels);
  }
  if (c != QLatin1String("create_webview_window")) return Reply::failure(QStringLiteral("not supported"));
  const QJsonObject o = args.value(QStringLiteral("options")).toObject();
  static const QRegularExpression labelRe(QStringLiteral("^[A-Za-z0-9_/:-]+$"));
  const QString label = o.value(QStringLiteral("label")).toString();
  // The pattern needs at least one character, so a missing options object, which reads as an empty
  // one, already fails here.
  if (!labelRe.match(label).hasMatch()) return bad(key, QStringLiteral("invalid window label"));
  WindowConfig cfg;
  cfg.label = label;
  cfg.title = o.value(QStringLiteral("title")).toString(QStringLiteral("Bramlyne"));
  const QSize max = largestWindow();
  // A value that is not a number falls back to the default, and the result lies between 1 and the
  // size of the desktop.
  cfg.width = boundedLength(o.value(QStringLiteral("width")).toDouble(800), max.width());
  cfg.height = boundedLength(o.value(QStringLiteral("height")).toDouble(600), max.height());
  // A minimum size may be 0, hence the explicit lower bound; the real size above may not.
  cfg.minWidth = boundedLength(o.value(QStringLiteral("minWidth")).toDouble(0), max.width(), 0);
  cfg.minHeight = boundedLength(o.value(QStringLiteral("minHeight")).toDouble(0), max.height(), 0);
  cfg.resizable = o.value(QStringLiteral("resizable")).toBool(true);
  cfg.maximizable = o.value(QStringLiteral("maximizable")).toBool(true);
  cfg.decorations = o.value(QStringLiteral("decorations")).toBool(true);
  cfg.transparent = o.value(QStringLiteral("transparent")).toBool(false);
  cfg.shadow = o.value(QStringLiteral("shadow")).toBool(true);
  cfg.alwaysOnTop = o.value(QStringLiteral("alwaysOnTop")).toBool(false);
  cfg.skipTaskbar = o.value(QStringLiteral("skipTaskbar")).toBool(false);
  cfg.visible = o.value(QStringLiteral("visible")).toBool(true);
  cfg.focus = o.value(QStringLiteral("focus")).toBool(true);
  // Both coordinates must be numbers. A lone x is ignored, and a full position wins over a request
  // to center.
  const bool hasPos = o.value(QStringLiteral("x")).isDouble() && o.value(QStringLiteral("y")).isDouble();
  cfg.center = !hasPos && o.value(QStringLiteral("center")).toBool(false);
  const QString url = o.value(QStringLiteral("url")).toString(QStringLiteral("index.html"));
  const QUrl parsed(url);
  // Web addresses open as outside pages. Relative addresses and those of the private origin open
  // as app pages, and any other absolute address is refused.
  const bool outside = parsed.scheme() == QLatin1String("http") || parsed.scheme() == QLatin1String("https");
  if (!outside && !parsed.isRelative() && !isAppOrigin(parsed)) return bad(key, QStringLiteral("unsupported url"));

  // Shown later, so position and focus rules apply before it maps.
  const bool visible = cfg.visible;
  cfg.visible = false;
  QString error;
  // An app address is reduced to its path and query, which is the form createAppWindow takes; a
  // fragment is dropped. A relative address is passed as written.
  AppWindow* w = outside ? shell_.createExternalWindow(cfg, parsed, &error)
                         : shell_.createAppWindow(cfg, isAppOrigin(parsed) ? parsed.path() + (parsed.hasQuery() ? "?" + parsed.query() : QString()) : url,
                                                  std::nullopt, &error);
  if (!w) return Reply::failure(error);
  // These coordinates are used as logical pixels without conversion, unlike those of set_position.
  if (hasPos)
    w->move(boundedCoordinate(o.value(QStringLiteral("x")).toDouble()), boundedCoordinate(o.value(QStringLiteral("y")).toDouble()));
  if (visible) {
    // Has to be set before show, because Qt consults it while showing the window.
    if (!cfg.focus) w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->show();
    if (cfg.focus) {
      w->raise();
      w->activateWindow();
    }
  }
  return Reply::success();
}

Reply PlatformShellOperations::app(const QString& c) {
  if (c == QLatin1String("version")) return Reply::success(toQ(kVersion));
  if (c == QLatin1String("name")) return Reply::success(toQ(kProductName));
  if (c == QLatin1String("identifier")) return Reply::success(toQ(kIdentifier));
  // This is the version of the Qt library loaded at run time, which can differ from the one used
  // for the build.
  if (c == QLatin1String("shell_version")) return Reply::success(QString::fromLatin1(qVersion()));
  if (c == QLatin1String("bundle_type")) return Reply::success(QJsonValue(QJsonValue::Null));
  if (c == QLatin1String("supports_multiple_windows")) return Reply::success(true);
  return Reply::failure(QStringLiteral("not supported"));
}

Reply PlatformShellOperations::opener(const QString& c, const QJsonObject& args) {
  if (c == QLatin1String("open_url")) {
    // Strict parsing turns a malformed address into an invalid one instead of repairing it. An
    // empty or missing address is invalid too.
    const QUrl url(args.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    if (!url.isValid()) return Reply::failure(QStringLiteral("invalid url"));
    if (!QDesktopServices::openUrl(url)) return Reply::failure(QStringLiteral("no application can open %1").arg(url.toString()));
    return Reply::success();
  }
  if (c == QLatin1String("reveal_item_in_dir")) {
    QJsonValue paths = args.value(QStringLiteral("paths"));
    // When paths is an array only its first entry is used; otherwise path is read.
    QString first = paths.isArray() ? paths.toArray().first().toString() : args.value(QStringLiteral("path")).toString();
    // The item itself is checked because only its parent gets opened: for "/data/a.txt" the folder
    // "/data" could open even though the file is gone.
    if (first.isEmpty() || !QFileInfo::exists(first)) return Reply::failure(QStringLiteral("path not found"));
    // The file manager shows the folder that holds the file.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(first).absolutePath())))
      return Reply::failure(QStringLiteral("no file manager"));
    return Reply::success();
  }
  return Reply::failure(QStringLiteral("not supported"));
}

}  // namespace bramlyne::platform
