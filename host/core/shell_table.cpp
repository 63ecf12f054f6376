/*
 * Answers a page's request by looking its key up in a static table, turning the JSON arguments
 * into a ShellCall and passing that to a small function that acts on the windows, the event hub or
 * the system opener. Reading always comes before running: a reader that returns text ends the call
 * with a failure, so an operation may rely on the fields its own reader filled. Readers build on
 * each other, with the window lookup or the event name checked first and the value after it. The
 * window readers get a const WindowOps, which they ask about existence, scale and desktop size
 * without changing anything. Calls share no state here beyond the tables, which are built on first
 * use and then only read.
 */
#include "core/shell_table.h"

#include "core/app_record.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>

namespace bramlyne {

namespace {

using Refusal = std::optional<QString>;
using T = ShellTargets;
using C = ShellCall;

// The length is passed along because a string_view need not end in a zero byte.
QString toQ(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Shared wording for refusals about malformed arguments; refusals about something absent, such as
// a window or a path, use their own text.
QString invalid(const QString& key, const QString& what) {
  return QStringLiteral("invalid args for %1: %2").arg(key, what);
}

// Bounds for what a page asks of a window's geometry. A window larger than the whole desktop
// is of no use and its surface alone can exhaust the process; X11 coordinates are 16-bit.
QSize largestWindow(const WindowOps& windows) {
  // QSize::isEmpty() is true when either side is zero or less, so the limit handed on is at least
  // 1 by 1. boundedLength depends on that: std::clamp is undefined when its upper bound lies below
  // its lower one.
  const QSize desktop = windows.desktopSize();
  return desktop.isEmpty() ? QSize(7680, 4320) : desktop;
}
// Clamps while still a double and rounds afterwards, since converting a double beyond int's range
// is undefined. With max 1920, a request of 1e12 becomes 1920 and one of 0.2 becomes 1.
int boundedLength(double v, int max, int min = 1) { return qRound(std::clamp(v, double(min), double(max))); }
// Same order as boundedLength, clamp and then round: -40000 becomes -32767, and 10.6 becomes 11.
int boundedCoordinate(double v) { return qRound(std::clamp(v, -32767.0, 32767.0)); }

// Pages get physical pixels.
QJsonObject sizeJson(QSize s, double f) { return {{"width", int(s.width() * f)}, {"height", int(s.height() * f)}}; }
// The int conversion cuts toward zero: x = 101 at factor 1.25 is 126.25 and goes out as 126. The
// default factor of 1 passes the point through unchanged, as the cursor position row does.
QJsonObject pointJson(QPoint p, double f = 1) { return {{"x", int(p.x() * f)}, {"y", int(p.y() * f)}}; }

// No monitor becomes JSON null rather than a failure, so a page can tell "none" from a call that
// went wrong.
QJsonValue monitorJson(const std::optional<Monitor>& m) {
  if (!m) return QJsonValue(QJsonValue::Null);
  // Scales both corner and size by this monitor's own factor: at scale 2, a 1280x720 area at
  // (1920, 0) is reported as 2560x1440 at (3840, 0).
  const auto area = [&m](QRect r) {
    return QJsonObject{{"position", pointJson(r.topLeft(), m->scale)}, {"size", sizeJson(r.size(), m->scale)}};
  };
  // Taken apart below because position and size sit at the top level of the answer, while workArea
  // stays nested.
  const QJsonObject full = area(m->geometry);
  return QJsonObject{{"name", m->name},
                     {"position", full["position"]},
                     {"size", full["size"]},
                     {"workArea", area(m->workArea)},
                     {"scaleFactor", m->scale}};
}

// Compares whole parts, not a prefix, so a longer host that merely begins with the application's
// does not match. QUrl::port() gives -1 when the URL names no port; any explicit port or user info
// makes it a different origin.
bool onAppOrigin(const QUrl& url) {
  return url.scheme() == toQ(kAppScheme) && url.host() == toQ(kAppHost) && url.port() == -1 && url.userInfo().isEmpty();
}

// An absent key gives an Undefined value, which is not the same as null: readers that accept
// "nothing" have to test for both.
QJsonValue valueOf(const QJsonObject& args) { return args.value(QLatin1String("value")); }

// Readers.

Refusal none(const WindowOps&, const QString&, const QJsonObject&, C&) { return std::nullopt; }

// No label means the caller's own window; a label of another type is not taken as one.
Refusal window(const WindowOps& windows, const QString& key, const QJsonObject& args, C& c) {
  // An explicit null is neither undefined nor text, so it is refused too; leaving the key out is
  // the way to mean the calling window.
  const QJsonValue label = args.value(QLatin1String("label"));
  if (!label.isUndefined() && !label.isString()) return invalid(key, QStringLiteral("label must be text"));
  // toString() returns its argument when the value is not text, which at this point can only be
  // the undefined case. The caller's label must therefore be in place before the reader runs.
  c.label = label.toString(c.caller);
  // Checked for the caller's own label as well. The operations pass c.label on without testing it
  // again, so this line is what gives them an existing window to start from.
  if (!windows.exists(c.label)) return QStringLiteral("window not found: %1").arg(c.label);
  return std::nullopt;
}

// The window is settled before the value, so a call wrong in both ways is answered with the
// window's refusal.
Refusal windowFlag(const WindowOps& windows, const QString& key, const QJsonObject& args, C& c) {
  if (auto refusal = window(windows, key, args, c)) return refusal;
  const QJsonValue v = valueOf(args);
  // Numbers and text are refused instead of converted: toBool() would silently turn 1 or "true"
  // into false, the opposite of what the page meant.
  if (!v.isBool()) return invalid(key, QStringLiteral("value must be a boolean"));
  c.flag = v.toBool();
  return std::nullopt;
}

Refusal windowTitle(const WindowOps& windows, const QString& key, const QJsonObject& args, C& c) {
  if (auto refusal = window(windows, key, args, c)) return refusal;
  const QJsonValue v = valueOf(args);
  // Empty text passes and sets an empty title; a missing value does not.
  if (!v.isString()) return invalid(key, QStringLiteral("value must be text"));
  c.text = v.toString();
  return std::nullopt;
}

// "light", "dark", or null (or "") for the system's.
Refusal windowTheme(const WindowOps& windows, const QString& key, const QJsonObject& args, C& c) {
  if (auto refusal = window(windows, key, args, c)) return refusal;
  const QJsonValue v = valueOf(args);
  if (!v.isNull() && !v.isUndefined() && !v.isString())
    return invalid(key, QStringLiteral("value must be text or null"));
  // Null and undefined both become an empty string here, so the operation has one form for the
  // system's theme. The comparison below is case-sensitive: "Dark" is refused.
  c.text = v.toString();
  if (!c.text.isEmpty() && c.text != QLatin1String("light") && c.text != QLatin1String("dark"))
    return invalid(key, QStringLiteral("unknown theme %1").arg(c.text));
  return std::nullopt;
}

// Any kind of attention (1 critical, 2 informational) flashes; null asks for none.
Refusal windowAttention(const WindowOps& windows, const QString& key, const QJsonObject& args, C& c) {
  if (auto refusal = window(windows, key, args, c)) return refusal;
  const QJsonValue v = valueOf(args);
  // Presence counts, not truth: 0 or false would also set the flag.
  c.flag = !v.isNull() && !v.isUndefined();
  return std::nullopt;
}

// {type: "Logical"|"Physical", a, b} in the logical pixels of the window operated on.
std::optional<QPointF> logicalPair(const WindowOps& windows, const QJsonObject& args, const C& c, QLatin1String a,
                                   QLatin1String b) {
  // Needs c.label already resolved by window(), because the scale is that of the target window,
  // which may differ from the caller's. A value that is no object, or lacks a number for either
  // name, gives nullopt, and the calling reader words the refusal.
  const QJsonValue v = valueOf(args);
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  if (!o.value(a).isDouble() || !o.value(b).isDouble()) return std::nullopt;
  // Anything but the exact text "Physical", a missing type included, is read as logical.
  const bool physical = o.value(QLatin1String("type")).toString() == QLatin1String("Physical");
  const double scale = windows.scaleFactor(c.label);
  // Physical 1600x1200 on a window at scale 2 gives k = 0.5 and so 800x600. A scale of zero or
  // less leaves the numbers as they are, which avoids a division by zero or a flipped sign.
  const double k = physical && scale > 0 ? 1.0 / scale : 1.0;
  return QPointF(o.value(a).toDouble() * k, o.value(b).toDouble() * k);
}

Refusal windowSize(const WindowOps& windows, const QString& key, const QJsonObject& args, C& c) {
  if (auto refusal = window(windows, key, args, c)) return refusal;
  const auto s = logicalPair(windows, args, c, QLatin1String("width"), QLatin1String("height"));
  if (!s) return invalid(key, QStringLiteral("value must be a size"));
  // The bounds apply after the conversion to logical pixels. One physical pixel at scale 2 is 0.5
  // logical, which the lower bound lifts to 1, so the size never becomes zero.
  const QSize max = largestWindow(windows);
  c.size = QSize(boundedLength(s->x(), max.width()), boundedLength(s->y(), max.height()));
  return std::nullopt;
}

// Negative coordinates are allowed, as a monitor may lie left of or above the primary one.
Refusal windowPosition(const WindowOps& windows, const QString& key, const QJsonObject& args, C& c) {
  if (auto refusal = window(windows, key, args, c)) return refusal;
  const auto p = logicalPair(windows, args, c, QLatin1String("x"), QLatin1String("y"));
  if (!p) return invalid(key, QStringLiteral("value must be a position"));
  c.point = QPoint(boundedCoordinate(p->x()), boundedCoordinate(p->y()));
  return std::nullopt;
}

Refusal windowEdges(const WindowOps& windows, const QString& key, const QJsonObject& args, C& c) {
  // Keys are matched exactly, case included. A corner is the union of its two edges.
  static const QHash<QString, Qt::Edges> edges{
      {"East", Qt::RightEdge},
      {"West", Qt::LeftEdge},
      {"North", Qt::TopEdge},
      {"South", Qt::BottomEdge},
      {"NorthEast", Qt::TopEdge | Qt::RightEdge},
      {"NorthWest", Qt::TopEdge | Qt::LeftEdge},
      {"SouthEast", Qt::BottomEdge | Qt::RightEdge},
      {"SouthWest", Qt::BottomEdge | Qt::LeftEdge},
  };
  if (auto refusal = window(windows, key, args, c)) return refusal;
  // A missing value, one that is not text and an unknown name all find no entry and yield empty
  // edges. No entry in the table is empty, so the test below tells a miss from a hit.
  c.edges = edges.value(valueOf(args).toString());
  if (!c.edges) return invalid(key, QStringLiteral("unknown direction"));
  return std::nullopt;
}

// The whole options object of create_webview_window; what it lacks takes the defaults.
Refusal windowOptions(const WindowOps& windows, const QString& key, const QJsonObject& args, C& c) {
  // Whole-text match: `$` alone would let a final line break through.
  static const QRegularExpression labelPattern(QStringLiteral("\\A[A-Za-z0-9_/:-]+\\z"));
  // Missing options act as an empty object, whose empty label then fails the pattern, since that
  // wants at least one character. The label is thus the one option without a default.
  const QJsonObject o = args.value(QLatin1String("options")).toObject();
  // The fallback also covers a value of the wrong type: "resizable": "no" counts as true, without
  // a refusal.
  const auto flag = [&o](const char* name, bool fallback) { return o.value(QLatin1String(name)).toBool(fallback); };
  // A reference into the call itself, so what is set through it reaches createWindow in c.window.
  WindowConfig& cfg = c.window.config;
  cfg.label = o.value(QLatin1String("label")).toString();
  if (!labelPattern.match(cfg.label).hasMatch()) return invalid(key, QStringLiteral("invalid window label"));

  // A missing url, or one that is not text, opens index.html.
  const QString url = o.value(QLatin1String("url")).toString(QStringLiteral("index.html"));
  const QUrl parsed(url);
  // The order matters: web addresses go to outsideUrl, text without a scheme is kept as given for
  // appPage, and an absolute URL on the application's own origin is cut down to path and query, so
  // that "/a.html" with query "b=1" becomes "/a.html?b=1". Any other scheme or origin is refused.
  // Exactly one of the two fields is set on success.
  if (parsed.scheme() == QLatin1String("http") || parsed.scheme() == QLatin1String("https"))
    c.window.outsideUrl = parsed;
  else if (parsed.isRelative())
    c.window.appPage = url;
  else if (onAppOrigin(parsed))
    c.window.appPage = parsed.path() + (parsed.hasQuery() ? QLatin1Char('?') + parsed.query() : QString());
  else
    return invalid(key, QStringLiteral("unsupported url"));

  cfg.title = o.value(QLatin1String("title")).toString(QStringLiteral("Bramlyne"));
  const QSize max = largestWindow(windows);
  // The default is bounded like a given value: on a desktop 640 wide, a request without a width
  // gets 640, not 800.
  cfg.width = boundedLength(o.value(QLatin1String("width")).toDouble(800), max.width());
  cfg.height = boundedLength(o.value(QLatin1String("height")).toDouble(600), max.height());
  // The lower bound is 0 here; with the usual 1, an omitted minimum would turn into a minimum of
  // one pixel.
  cfg.minWidth = boundedLength(o.value(QLatin1String("minWidth")).toDouble(0), max.width(), 0);
  cfg.minHeight = boundedLength(o.value(QLatin1String("minHeight")).toDouble(0), max.height(), 0);
  cfg.resizable = flag("resizable", true);
  cfg.maximizable = flag("maximizable", true);
  cfg.decorations = flag("decorations", true);
  cfg.transparent = flag("transparent", false);
  cfg.alwaysOnTop = flag("alwaysOnTop", false);
  cfg.skipTaskbar = flag("skipTaskbar", false);
  cfg.visible = flag("visible", true);
  cfg.focus = flag("focus", true);
  // Both coordinates must be numbers for a position to count. With x alone, the position stays
  // unset without a refusal and "center" still applies, which is why the position is decided
  // before cfg.center.
  const QJsonValue x = o.value(QLatin1String("x")), y = o.value(QLatin1String("y"));
  if (x.isDouble() && y.isDouble())
    c.window.position = QPoint(boundedCoordinate(x.toDouble()), boundedCoordinate(y.toDouble()));
  // A position given wins over centring.
  cfg.center = !c.window.position && flag("center", false);
  return std::nullopt;
}

Refusal event(const WindowOps&, const QString& key, const QJsonObject& args, C& c) {
  const QJsonValue name = args.value(QLatin1String("event"));
  // Shared by the event readers, so none of their operations sees an empty event name.
  if (!name.isString() || name.toString().isEmpty()) return invalid(key, QStringLiteral("event must be a name"));
  c.text = name.toString();
  return std::nullopt;
}

Refusal eventListener(const WindowOps& windows, const QString& key, const QJsonObject& args, C& c) {
  if (auto refusal = event(windows, key, args, c)) return refusal;
  // A missing eventId, or one that is not an integer, becomes 0 and is not refused here.
  c.id = args.value(QLatin1String("eventId")).toInteger();
  return std::nullopt;
}

Refusal eventPayload(const WindowOps& windows, const QString& key, const QJsonObject& args, C& c) {
  if (auto refusal = event(windows, key, args, c)) return refusal;
  const QLatin1String payload("payload");
  // Plain value() would give Undefined for a missing payload, and an Undefined value put into a
  // QJsonObject removes its key; null survives as a real value.
  c.payload = args.contains(payload) ? args.value(payload) : QJsonValue(QJsonValue::Null);
  return std::nullopt;
}

// `target` is a label, or {label}.
Refusal eventTarget(const WindowOps& windows, const QString& key, const QJsonObject& args, C& c) {
  // Runs the whole chain, name and then payload, before it looks at the target.
  if (auto refusal = eventPayload(windows, key, args, c)) return refusal;
  QJsonValue target = args.value(QLatin1String("target"));
  // An object without a label gives Undefined and falls into the refusal below. Whether a window
  // with that label exists is not asked here.
  if (target.isObject()) target = target.toObject().value(QLatin1String("label"));
  if (!target.isString()) return invalid(key, QStringLiteral("target must be a window label"));
  c.target = target.toString();
  return std::nullopt;
}

// The dispatcher has checked `url` against the opener scope already.
Refusal openerUrl(const WindowOps&, const QString&, const QJsonObject& args, C& c) {
  // StrictMode rejects malformed text, where the default mode would quietly repair it into some
  // other URL. A missing url reads as empty text, which is not a valid QUrl either.
  c.url = QUrl(args.value(QLatin1String("url")).toString(), QUrl::StrictMode);
  if (!c.url.isValid()) return QStringLiteral("invalid url");
  return std::nullopt;
}

// {paths: [first, ...]} or {path}.
Refusal openerPath(const WindowOps&, const QString&, const QJsonObject& args, C& c) {
  const QJsonValue paths = args.value(QLatin1String("paths"));
  // Just the first path counts. Once `paths` is an array it wins over `path`, even when empty:
  // at(0) on an empty array gives Undefined, hence empty text and the refusal below.
  c.text = paths.isArray() ? paths.toArray().at(0).toString() : args.value(QLatin1String("path")).toString();
  if (c.text.isEmpty()) return QStringLiteral("path not found");
  return std::nullopt;
}

// Operations.

Reply done() { return Reply::success(); }

// The method is a template argument, not a captured value, so each use is a plain function that
// fits the Operation pointer in a row. The method must take the label alone and return something
// Reply::success accepts.
template <auto Query>
Reply query(T& t, const C& c) {
  return Reply::success((t.windows.*Query)(c.label));
}

// Like query, but for methods called for their effect: whatever the method may return is dropped,
// and the reply is a success once it has returned.
template <auto Step>
Reply step(T& t, const C& c) {
  (t.windows.*Step)(c.label);
  return done();
}

Reply labels(T& t, const C&) { return Reply::success(QJsonArray::fromStringList(t.windows.labels())); }

Reply toggleMaximize(T& t, const C& c) {
  if (t.windows.isMaximized(c.label))
    t.windows.unmaximize(c.label);
  else
    t.windows.maximize(c.label);
  return done();
}

// create() hands back an error text or nothing; the text goes to the page unchanged.
Reply createWindow(T& t, const C& c) {
  const auto error = t.windows.create(c.window);
  return error ? Reply::failure(*error) : done();
}

Reply listen(T& t, const C& c) {
  // Registers under the caller's label, so a page cannot listen in another window's name. No id
  // means the window is at its limit, and the refusal names that limit.
  const std::optional<qint64> id = t.events.listen(c.caller, c.text);
  if (!id)
    return Reply::failure(
        QStringLiteral("window \"%1\" already has %2 listeners").arg(c.caller).arg(kMaxListenersPerWindow));
  // JSON numbers are doubles, exact for integers up to 2^53. The page sends this id back as
  // eventId to stop listening.
  return Reply::success(double(*id));
}

Reply openUrl(T& t, const C& c) {
  if (!t.opener.openUrl(c.url))
    return Reply::failure(QStringLiteral("no application can open %1").arg(c.url.toString()));
  return done();
}

Reply revealItem(T& t, const C& c) {
  // Asked before the file system, so a refusal tells nothing about what exists.
  if (!t.savedImages || !t.savedImages->contains(c.text))
    return Reply::failure(QStringLiteral("only an image saved to Downloads can be shown in its folder"));
  // Being on the list of saved images does not mean the file is still there: it may have been
  // moved or deleted since.
  if (!t.opener.fileExists(c.text)) return Reply::failure(QStringLiteral("path not found"));
  if (!t.opener.showFolderOf(c.text)) return Reply::failure(QStringLiteral("no file manager"));
  return done();
}

}  // namespace

// Rows are matched by key, so their order here is for reading only. A key entered twice would
// leave the later row in use, because the index built in ShellTable::call overwrites on insert.
// The lambdas must stay without captures, or they no longer convert to a function pointer.
const std::vector<ShellRow>& shellRows() {
  using W = WindowOps;
  static const std::vector<ShellRow> rows = {
      // The desktop.
      {"plugin:window|get_all_windows", none, labels},
      {"plugin:window|cursor_position", none,
       [](T& t, const C&) { return Reply::success(pointJson(t.windows.cursorPosition())); }},
      {"plugin:window|primary_monitor", none,
       [](T& t, const C&) { return Reply::success(monitorJson(t.windows.primaryMonitor())); }},
      {"plugin:window|available_monitors", none,
       [](T& t, const C&) {
         // Without monitors the page gets an empty array, not null.
         QJsonArray all;
         for (const Monitor& m : t.windows.monitors()) all.append(monitorJson(m));
         return Reply::success(all);
       }},

      // A window's state.
      {"plugin:window|is_visible", window, query<&W::isVisible>},
      {"plugin:window|is_minimized", window, query<&W::isMinimized>},
      {"plugin:window|is_maximized", window, query<&W::isMaximized>},
      {"plugin:window|is_fullscreen", window, query<&W::isFullScreen>},
      {"plugin:window|is_focused", window, query<&W::isFocused>},
      {"plugin:window|is_always_on_top", window, query<&W::isAlwaysOnTop>},
      {"plugin:window|is_enabled", window, query<&W::isEnabled>},
      {"plugin:window|is_decorated", window,
       [](T& t, const C& c) { return Reply::success(t.windows.settings(c.label).decorations); }},
      {"plugin:window|is_resizable", window,
       [](T& t, const C& c) { return Reply::success(t.windows.settings(c.label).resizable); }},
      {"plugin:window|is_maximizable", window,
       [](T& t, const C& c) { return Reply::success(t.windows.settings(c.label).maximizable); }},
      {"plugin:window|is_minimizable", window,
       [](T& t, const C& c) { return Reply::success(t.windows.settings(c.label).minimizable); }},
      {"plugin:window|is_closable", window,
       [](T& t, const C& c) { return Reply::success(t.windows.settings(c.label).closable); }},
      {"plugin:window|title", window, query<&W::title>},
      {"plugin:window|theme", window,
       [](T& t, const C& c) {
         // An empty theme name is reported as "dark", so the page always receives a name.
         const QString theme = t.windows.theme(c.label);
         return Reply::success(theme.isEmpty() ? QStringLiteral("dark") : theme);
       }},
      {"plugin:window|scale_factor", window, query<&W::scaleFactor>},
      {"plugin:window|inner_position", window,
       [](T& t, const C& c) {
         // Window geometry is held in logical pixels; this row and the three after it scale it by
         // the target window's own factor, so a corner at (100, 50) on a window at scale 1.5 is
         // answered as (150, 75).
         return Reply::success(pointJson(t.windows.innerGeometry(c.label).topLeft(), t.windows.scaleFactor(c.label)));
       }},
      {"plugin:window|outer_position", window,
       [](T& t, const C& c) {
         return Reply::success(pointJson(t.windows.outerGeometry(c.label).topLeft(), t.windows.scaleFactor(c.label)));
       }},
      {"plugin:window|inner_size", window,
       [](T& t, const C& c) {
         return Reply::success(sizeJson(t.windows.innerGeometry(c.label).size(), t.windows.scaleFactor(c.label)));
       }},
      {"plugin:window|outer_size", window,
       [](T& t, const C& c) {
         return Reply::success(sizeJson(t.windows.outerGeometry(c.label).size(), t.windows.scaleFactor(c.label)));
       }},
      {"plugin:window|current_monitor", window,
       [](T& t, const C& c) { return Reply::success(monitorJson(t.windows.currentMonitor(c.label))); }},

      // A window's steps.
      {"plugin:window|show", window, step<&W::show>},
      {"plugin:window|hide", window, step<&W::hide>},
      {"plugin:window|minimize", window, step<&W::minimize>},
      {"plugin:window|unminimize", window, step<&W::unminimize>},
      {"plugin:window|set_focus", window, step<&W::setFocus>},
      {"plugin:window|center", window, step<&W::center>},
      {"plugin:window|maximize", window, step<&W::maximize>},
      {"plugin:window|unmaximize", window, step<&W::unmaximize>},
      {"plugin:window|toggle_maximize", window, toggleMaximize},
      {"plugin:window|internal_toggle_maximize", window, toggleMaximize},
      {"plugin:window|start_dragging", window, step<&W::startDragging>},
      {"plugin:window|close", window, step<&W::close>},
      {"plugin:window|destroy", window, step<&W::destroy>},
      {"plugin:window|set_fullscreen", windowFlag,
       [](T& t, const C& c) {
         t.windows.setFullScreen(c.label, c.flag);
         return done();
       }},
      {"plugin:window|set_always_on_top", windowFlag,
       [](T& t, const C& c) {
         // Another window's end of a temporary on-top (a flash) must not take a pin away; the
         // pinned window itself and an unpin still drop it.
         if (!c.flag && c.label != c.caller && t.pinnedWindows && t.pinnedWindows->isPinned(c.label)) return done();
         // Reached when turning on-top on, when a window changes itself and when the target is not
         // pinned. The skipped case above still answers success, so the asking page sees no error.
         t.windows.setAlwaysOnTop(c.label, c.flag);
         return done();
       }},
      {"plugin:window|set_title", windowTitle,
       [](T& t, const C& c) {
         t.windows.setTitle(c.label, c.text);
         return done();
       }},
      {"plugin:window|set_theme", windowTheme,
       [](T& t, const C& c) {
         t.windows.setTheme(c.label, c.text);
         return done();
       }},
      {"plugin:window|request_user_attention", windowAttention,
       [](T& t, const C& c) {
         // A null request makes no call at all, so it does not end a flash already under way; it
         // still succeeds.
         if (c.flag) t.windows.requestAttention(c.label);
         return done();
       }},
      {"plugin:window|set_size", windowSize,
       [](T& t, const C& c) {
         t.windows.resize(c.label, c.size);
         return done();
       }},
      {"plugin:window|set_position", windowPosition,
       [](T& t, const C& c) {
         t.windows.move(c.label, c.point);
         return done();
       }},
      {"plugin:window|start_resize_dragging", windowEdges,
       [](T& t, const C& c) {
         t.windows.startResizeDragging(c.label, c.edges);
         return done();
       }},

      // Web-view windows.
      {"plugin:webview|get_all_webviews", none, labels},
      {"plugin:webview|create_webview_window", windowOptions, createWindow},

      // Events between pages; always as the calling window.
      {"plugin:event|listen", event, listen},
      {"plugin:event|unlisten", eventListener,
       [](T& t, const C& c) {
         // The caller's label goes with the id, so the request is made for the calling window's
         // own listener.
         t.events.unlisten(c.caller, c.text, c.id);
         return done();
       }},
      {"plugin:event|emit", eventPayload,
       [](T& t, const C& c) {
         // The sender's label comes from the dispatcher's CallerInfo, not from the arguments, so a
         // page cannot name another window as the source.
         t.events.emitToAll(c.text, c.payload, c.caller);
         return done();
       }},
      {"plugin:event|emit_to", eventTarget,
       [](T& t, const C& c) {
         t.events.emitTo(c.target, c.text, c.payload, c.caller);
         return done();
       }},

      // The application.
      {"plugin:app|version", none, [](T&, const C&) { return Reply::success(toQ(kVersion)); }},
      {"plugin:app|name", none, [](T&, const C&) { return Reply::success(toQ(kProductName)); }},
      {"plugin:app|identifier", none, [](T&, const C&) { return Reply::success(toQ(kIdentifier)); }},
      {"plugin:app|shell_version", none, [](T&, const C&) { return Reply::success(QString::fromLatin1(qVersion())); }},
      {"plugin:app|bundle_type", none, [](T&, const C&) { return Reply::success(); }},
      {"plugin:app|supports_multiple_windows", none, [](T&, const C&) { return Reply::success(true); }},
      {"plugin:app|system_tray_available", none,
       [](T& t, const C&) { return Reply::success(t.windows.systemTrayAvailable()); }},

      // The system's handlers.
      {"plugin:opener|open_url", openerUrl, openUrl},
      {"plugin:opener|reveal_item_in_dir", openerPath, revealItem},
  };
  return rows;
}

// ShellTable::call does not consult this list: these keys are refused there simply because they
// have no row. Giving one of them a row means taking it out here.
const QStringList& unsupportedShellKeys() {
  static const QStringList keys = [] {
    // Commands are parted by exactly one space, as split() would keep an empty part between two.
    // Where a list runs over several literals, each but the last ends in a space; without it
    // "remove_at" and "set_accelerator" would fuse into one key.
    const std::pair<const char*, const char*> byFacility[] = {
        {"app", "register_listener remove_listener"},
        {"image", "from_bytes from_path new rgba size"},
        {"menu",
         "append create_default get insert is_checked is_enabled items new popup prepend remove remove_at "
         "set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu set_as_windows_menu_for_nsapp "
         "set_checked set_enabled set_icon set_text text"},
        {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory"},
        {"resources", "close"},
        {"tray",
         "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template set_menu "
         "set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible"},
        {"webview", "internal_toggle_devtools webview_position webview_size"},
        {"window", "activity_name monitor_from_point scene_identifier"},
    };
    QStringList out;
    // "app" with "register_listener" becomes "plugin:app|register_listener", the same form as the
    // keys of the rows.
    for (const auto& [facility, commands] : byFacility)
      for (const QString& command : QString::fromLatin1(commands).split(QLatin1Char(' ')))
        out.append(QStringLiteral("plugin:%1|%2").arg(QLatin1String(facility), command));
    return out;
  }();
  return keys;
}

// Every path calls `reply` exactly once, before this method returns.
void ShellTable::call(const CallerInfo& caller, const QString& key, const QJsonObject& args, ReplyFn reply) {
  // Built on the first call and shared by all tables. It stores pointers into the vector of
  // shellRows(), which stay valid because that vector is static and never changed after
  // construction.
  static const QHash<QString, const ShellRow*> byKey = [] {
    QHash<QString, const ShellRow*> index;
    for (const ShellRow& row : shellRows()) index.insert(QLatin1String(row.key), &row);
    return index;
  }();
  // An unknown key gives a null pointer, as value() default-constructs what it does not find.
  const ShellRow* row = byKey.value(key);
  if (!row) return reply(Reply::failure(QStringLiteral("not supported: %1").arg(key)));
  ShellCall c;
  // Must be set before the reader runs: window() falls back to it when the arguments name no
  // label.
  c.caller = caller.label;
  // The reader may have filled part of `c` before refusing; that is harmless, since `c` belongs to
  // this one call and the operation is then not run.
  if (auto refusal = row->read(targets_.windows, key, args, c)) return reply(Reply::failure(*refusal));
  reply(row->run(targets_, c));
}

}  // namespace bramlyne
