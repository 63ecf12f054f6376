/*
 * Calls the shell table with plugin keys, a caller's label and JSON arguments, and checks both the
 * reply and what reached the host. Each test builds a Rig with fake windows, a screen and saved
 * images; the fake logs actions as text, so one string shows what was done, in which order and
 * with which converted values. One test replays the kCases table, and others cover host states
 * that a table row can't set up. The rest compare the table's rows with the permission grants and
 * the list of unsupported keys.
 */
#include "core/shell_table.h"

#include "core/app_record.h"
#include "core/permissions.h"
#include "host_fakes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

namespace bramlyne {
namespace {

using namespace test;

// "main" at scale 1 with the default settings; "room-1" at scale 1.5, maximized, on top,
// titled and themed, made without decorations and not resizable; one screen at scale 2.
struct Rig {
  // Open to the tests, which change the host's state between calls and read its log.
  FakeWindowOps fake;
  SavedImages saved;
  // The same fake fills three of the targets, so their actions end up in one log in call order.
  // Declared last because it is built from the two members above.
  ShellTable table{ShellTargets{fake, fake, fake, &saved}};

  Rig() {
    // Both paths are remembered as saved, but only a.png is also put among the fake's files below.
    // That separates two refusals: b.png answers "path not found", while a path that was not
    // remembered gets the "only an image saved to Downloads" error.
    saved.remember(QStringLiteral("/home/u/Downloads/a.png"));
    saved.remember(QStringLiteral("/home/u/Downloads/b.png"));
    // operator[] creates the window with the fake's defaults. It gets no monitor, which is why
    // current_monitor answers null for "main".
    fake.windows[QStringLiteral("main")];
    // Set apart from "main" in maximized, on-top, title, theme and decorations, so a query
    // answered for the wrong window gives a visibly wrong result.
    auto& room = fake.windows[QStringLiteral("room-1")];
    // A scale other than 1 exposes a mix-up of logical and physical pixels: a physical 600x450
    // must reach this window as 400x300, while on "main" both numbers would be the same.
    room.scale = 1.5;
    room.maximized = room.onTop = true;
    room.title = QStringLiteral("Room");
    room.theme = QStringLiteral("light");
    room.settings.decorations = room.settings.resizable = false;
    // These rectangles are logical and the replies are physical. At scale 2, x 10 is reported as
    // 20, 960x540 as 1920x1080, and the work area's height of 520 as 1040.
    fake.screens.push_back(Monitor{QStringLiteral("Virtual-1"), QRect(10, 0, 960, 540), QRect(10, 0, 960, 520), 2});
    room.monitor = fake.screens.front();
    fake.files.insert(QStringLiteral("/home/u/Downloads/a.png"));
  }

  // Sends one request and returns its only reply. Arguments are given as JSON text; text that
  // doesn't parse to an object turns into an empty object, the same as "{}", so a typo in a test's
  // JSON looks like missing arguments.
  Reply call(const QString& caller, const QString& key, const QByteArray& args) {
    // Starts as a failure, so a call that is not answered also fails the caller's own check on the
    // reply.
    Reply got = Reply::failure(QStringLiteral("no answer"));
    int answers = 0;
    // The callback writes to locals by reference, so the table has to answer before call()
    // returns; an answer after that would write to variables that are gone.
    table.call({caller}, key, QJsonDocument::fromJson(args).object(), [&](Reply r) {
      ++answers;
      got = std::move(r);
    });
    // Catches a second answer as well as a missing one; got alone would just hold the last.
    EXPECT_EQ(answers, 1) << key.toStdString();
    return got;
  }
};

// A JSON document has an object or an array at its top, so a bare value such as 1.5 is wrapped as
// [1.5] and then taken out again.
QJsonValue parse(const char* json) { return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0); }
// The reverse of parse(): writes [v] in compact form and cuts off the two brackets. For 1.5 that
// is "[1.5]", 5 bytes, and mid(1, 3) leaves "1.5". As expected and actual values both pass through
// here, spacing and key order in the table's JSON make no difference.
QString text(const QJsonValue& v) {
  const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(a.mid(1, a.size() - 2));
}

// One request and the three things it is judged by: success or failure, the value or error text,
// and the trace left in the host's log.
struct Case {
  // Label of the window that asks. It needs no window in the fake when the key doesn't touch one,
  // as the "settings-self" row shows.
  const char* caller;
  const char* key;  // after "plugin:"
  const char* args;
  bool ok;
  const char* result;  // the JSON value when ok, else the error text
  // Empty means that nothing may have reached the log. Queries have it empty, and so does each
  // refused case, which shows that a refusal comes before any action.
  const char* log;     // the fake's log joined by "; "
};

constexpr bool OK = true, NO = false;

// Numbers follow from the Rig. Sizes are converted to logical pixels, rounded, then clamped:
// 100.6x0.4 becomes 101x1, and a physical -5x1e300 on "main" becomes 1x1080. A physical position
// of 300,-150 on "room-1" is divided by 1.5 to 200,-100. Corner directions are sums of edge bits,
// so SouthEast is 8 + 4 = 12. In the creation rows a width of 0 is raised to 1, a height that is
// no number falls back to 600, and a minimum height of -5 becomes 0.
const Case kCases[] = {
    // The desktop.
    {"main", "window|get_all_windows", "{}", OK, R"(["main","room-1"])", ""},
    {"main", "window|cursor_position", "{}", OK, R"({"x":5,"y":7})", ""},
    {"main", "window|primary_monitor", "{}", OK,
     R"({"name":"Virtual-1","position":{"x":20,"y":0},"size":{"width":1920,"height":1080},)"
     R"("workArea":{"position":{"x":20,"y":0},"size":{"width":1920,"height":1040}},"scaleFactor":2})",
     ""},
    {"main", "window|available_monitors", "{}", OK,
     R"([{"name":"Virtual-1","position":{"x":20,"y":0},"size":{"width":1920,"height":1080},)"
     R"("workArea":{"position":{"x":20,"y":0},"size":{"width":1920,"height":1040}},"scaleFactor":2}])",
     ""},

    // Which window: the label, else the caller's own; never a label of another type.
    {"main", "window|is_maximized", "{}", OK, "false", ""},
    {"room-1", "window|is_maximized", "{}", OK, "true", ""},
    {"main", "window|is_maximized", R"({"label":"room-1"})", OK, "true", ""},
    {"main", "window|is_visible", R"({"label":42})", NO,
     "invalid args for plugin:window|is_visible: label must be text", ""},
    {"main", "window|is_visible", R"({"label":null})", NO,
     "invalid args for plugin:window|is_visible: label must be text", ""},
    {"main", "window|is_visible", R"({"label":"nope"})", NO, "window not found: nope", ""},
    {"main", "window|show", R"({"label":"Main"})", NO, "window not found: Main", ""},
    {"main", "window|set_size", R"({"label":"gone","value":"big"})", NO, "window not found: gone", ""},

    // A window's state, in physical pixels where it has a size.
    {"main", "window|is_visible", "{}", OK, "true", ""},
    {"main", "window|is_minimized", "{}", OK, "false", ""},
    {"main", "window|is_fullscreen", "{}", OK, "false", ""},
    {"main", "window|is_focused", "{}", OK, "false", ""},
    {"room-1", "window|is_always_on_top", "{}", OK, "true", ""},
    {"main", "window|is_enabled", "{}", OK, "true", ""},
    {"main", "window|is_decorated", "{}", OK, "true", ""},
    {"room-1", "window|is_decorated", "{}", OK, "false", ""},
    {"room-1", "window|is_resizable", "{}", OK, "false", ""},
    {"room-1", "window|is_maximizable", "{}", OK, "true", ""},
    {"room-1", "window|is_minimizable", "{}", OK, "true", ""},
    {"room-1", "window|is_closable", "{}", OK, "true", ""},
    {"room-1", "window|title", "{}", OK, R"("Room")", ""},
    {"main", "window|theme", "{}", OK, R"("dark")", ""},
    {"room-1", "window|theme", "{}", OK, R"("light")", ""},
    {"room-1", "window|scale_factor", "{}", OK, "1.5", ""},
    {"room-1", "window|inner_position", "{}", OK, R"({"x":150,"y":75})", ""},
    {"room-1", "window|outer_position", "{}", OK, R"({"x":148,"y":30})", ""},
    {"room-1", "window|inner_size", "{}", OK, R"({"width":1200,"height":900})", ""},
    {"room-1", "window|outer_size", "{}", OK, R"({"width":1203,"height":946})", ""},
    {"main", "window|inner_size", "{}", OK, R"({"width":800,"height":600})", ""},
    {"room-1", "window|current_monitor", "{}", OK,
     R"({"name":"Virtual-1","position":{"x":20,"y":0},"size":{"width":1920,"height":1080},)"
     R"("workArea":{"position":{"x":20,"y":0},"size":{"width":1920,"height":1040}},"scaleFactor":2})",
     ""},
    {"main", "window|current_monitor", "{}", OK, "null", ""},

    // Steps without arguments.
    {"main", "window|show", R"({"label":"room-1"})", OK, "null", "room-1:show"},
    {"main", "window|hide", "{}", OK, "null", "main:hide"},
    {"main", "window|minimize", "{}", OK, "null", "main:minimize"},
    {"main", "window|unminimize", "{}", OK, "null", "main:unminimize"},
    {"main", "window|set_focus", R"({"label":"room-1"})", OK, "null", "room-1:focus"},
    {"main", "window|center", "{}", OK, "null", "main:center"},
    {"room-1", "window|maximize", "{}", OK, "null", "room-1:maximize"},
    {"room-1", "window|unmaximize", "{}", OK, "null", "room-1:unmaximize"},
    {"main", "window|toggle_maximize", "{}", OK, "null", "main:maximize"},
    {"room-1", "window|toggle_maximize", "{}", OK, "null", "room-1:unmaximize"},
    {"main", "window|internal_toggle_maximize", "{}", OK, "null", "main:maximize"},
    {"room-1", "window|internal_toggle_maximize", "{}", OK, "null", "room-1:unmaximize"},
    {"main", "window|start_dragging", "{}", OK, "null", "main:drag"},
    {"main", "window|close", "{}", OK, "null", "main:close"},
    {"room-1", "window|destroy", "{}", OK, "null", "room-1:destroy"},

    // Booleans.
    {"room-1", "window|set_fullscreen", R"({"value":true})", OK, "null", "room-1:fullscreen"},
    {"room-1", "window|set_fullscreen", R"({"value":false})", OK, "null", "room-1:windowed"},
    {"room-1", "window|set_fullscreen", R"({"value":"yes"})", NO,
     "invalid args for plugin:window|set_fullscreen: value must be a boolean", ""},
    {"room-1", "window|set_fullscreen", "{}", NO,
     "invalid args for plugin:window|set_fullscreen: value must be a boolean", ""},
    {"main", "window|set_always_on_top", R"({"value":true})", OK, "null", "main:top"},
    {"main", "window|set_always_on_top", R"({"value":false})", OK, "null", "main:notop"},
    {"main", "window|set_always_on_top", R"({"value":1})", NO,
     "invalid args for plugin:window|set_always_on_top: value must be a boolean", ""},

    // Title and theme.
    {"room-1", "window|set_title", R"({"value":"Room renamed"})", OK, "null", "room-1:title Room renamed"},
    {"room-1", "window|set_title", R"({"value":5})", NO, "invalid args for plugin:window|set_title: value must be text",
     ""},
    {"room-1", "window|set_title", "{}", NO, "invalid args for plugin:window|set_title: value must be text", ""},
    {"main", "window|set_theme", R"({"value":"light"})", OK, "null", "main:theme light"},
    {"main", "window|set_theme", R"({"value":"dark"})", OK, "null", "main:theme dark"},
    {"main", "window|set_theme", R"({"value":null})", OK, "null", "main:theme"},
    {"main", "window|set_theme", "{}", OK, "null", "main:theme"},
    {"main", "window|set_theme", R"({"value":"purple"})", NO,
     "invalid args for plugin:window|set_theme: unknown theme purple", ""},
    {"main", "window|set_theme", R"({"value":"Light"})", NO,
     "invalid args for plugin:window|set_theme: unknown theme Light", ""},
    {"main", "window|set_theme", R"({"value":5})", NO,
     "invalid args for plugin:window|set_theme: value must be text or null", ""},

    // Attention: any kind flashes, null or nothing asks for none.
    {"main", "window|request_user_attention", R"({"value":1})", OK, "null", "main:attention"},
    {"main", "window|request_user_attention", R"({"value":2})", OK, "null", "main:attention"},
    {"main", "window|request_user_attention", R"({"value":null})", OK, "null", ""},
    {"main", "window|request_user_attention", "{}", OK, "null", ""},

    // Sizes: logical unless physical, held between 1 and the desktop (1920x1080).
    {"main", "window|set_size", R"({"value":{"type":"Logical","width":480,"height":320}})", OK, "null",
     "main:resize 480x320"},
    {"main", "window|set_size", R"({"value":{"width":480,"height":320}})", OK, "null", "main:resize 480x320"},
    {"room-1", "window|set_size", R"({"value":{"type":"Physical","width":600,"height":450}})", OK, "null",
     "room-1:resize 400x300"},
    {"main", "window|set_size", R"({"value":{"type":"Logical","width":1e9,"height":1e9}})", OK, "null",
     "main:resize 1920x1080"},
    {"main", "window|set_size", R"({"value":{"type":"Physical","width":-5,"height":1e300}})", OK, "null",
     "main:resize 1x1080"},
    {"main", "window|set_size", R"({"value":{"width":100.6,"height":0.4}})", OK, "null", "main:resize 101x1"},
    {"main", "window|set_size", R"({"value":"big"})", NO,
     "invalid args for plugin:window|set_size: value must be a size", ""},
    {"main", "window|set_size", R"({"value":{"width":"a","height":1}})", NO,
     "invalid args for plugin:window|set_size: value must be a size", ""},
    {"main", "window|set_size", R"({"value":{"width":10}})", NO,
     "invalid args for plugin:window|set_size: value must be a size", ""},
    {"main", "window|set_size", "{}", NO, "invalid args for plugin:window|set_size: value must be a size", ""},

    // Positions: held to ±32767.
    {"main", "window|set_position", R"({"value":{"type":"Logical","x":10,"y":-20}})", OK, "null", "main:move 10,-20"},
    {"room-1", "window|set_position", R"({"value":{"type":"Physical","x":300,"y":-150}})", OK, "null",
     "room-1:move 200,-100"},
    {"main", "window|set_position", R"({"value":{"x":1e300,"y":-1e300}})", OK, "null", "main:move 32767,-32767"},
    {"main", "window|set_position", R"({"value":{"x":"a","y":1}})", NO,
     "invalid args for plugin:window|set_position: value must be a position", ""},
    {"main", "window|set_position", R"({"value":[1,2]})", NO,
     "invalid args for plugin:window|set_position: value must be a position", ""},

    // Resize edges (Qt: top 1, left 2, right 4, bottom 8).
    {"room-1", "window|start_resize_dragging", R"({"value":"East"})", OK, "null", "room-1:resize-drag 4"},
    {"room-1", "window|start_resize_dragging", R"({"value":"West"})", OK, "null", "room-1:resize-drag 2"},
    {"room-1", "window|start_resize_dragging", R"({"value":"North"})", OK, "null", "room-1:resize-drag 1"},
    {"room-1", "window|start_resize_dragging", R"({"value":"South"})", OK, "null", "room-1:resize-drag 8"},
    {"room-1", "window|start_resize_dragging", R"({"value":"NorthEast"})", OK, "null", "room-1:resize-drag 5"},
    {"room-1", "window|start_resize_dragging", R"({"value":"NorthWest"})", OK, "null", "room-1:resize-drag 3"},
    {"room-1", "window|start_resize_dragging", R"({"value":"SouthEast"})", OK, "null", "room-1:resize-drag 12"},
    {"room-1", "window|start_resize_dragging", R"({"value":"SouthWest"})", OK, "null", "room-1:resize-drag 10"},
    {"room-1", "window|start_resize_dragging", R"({"value":"Up"})", NO,
     "invalid args for plugin:window|start_resize_dragging: unknown direction", ""},
    {"room-1", "window|start_resize_dragging", R"({"value":"east"})", NO,
     "invalid args for plugin:window|start_resize_dragging: unknown direction", ""},
    {"room-1", "window|start_resize_dragging", "{}", NO,
     "invalid args for plugin:window|start_resize_dragging: unknown direction", ""},

    // Web-view windows.
    {"main", "webview|get_all_webviews", "{}", OK, R"(["main","room-1"])", ""},
    {"main", "webview|create_webview_window",
     R"({"options":{"label":"dm-1","url":"index.html?popout=dm&code=x","title":"DM"}})", OK, "null",
     "dm-1:create index.html?popout=dm&code=x \"DM\" 800x600 min 0x0 !center resizable maximizable decorations "
     "!transparent !onTop !skipTaskbar visible focus"},
    {"main", "webview|create_webview_window", R"({"options":{"label":"Room_1/a:b-c"}})", OK, "null",
     "Room_1/a:b-c:create index.html \"Bramlyne\" 800x600 min 0x0 !center resizable maximizable decorations "
     "!transparent !onTop !skipTaskbar visible focus"},
    {"main", "webview|create_webview_window",
     R"({"options":{"label":"toast-1","url":"toast.html","width":320,"height":90,"center":true,"resizable":false,)"
     R"("maximizable":false,"decorations":false,"transparent":true,"shadow":false,"alwaysOnTop":true,)"
     R"("skipTaskbar":true,"visible":false,"focus":false}})",
     OK, "null",
     "toast-1:create toast.html \"Bramlyne\" 320x90 min 0x0 center !resizable !maximizable !decorations transparent "
     "onTop skipTaskbar !visible !focus"},
    // Held to the desktop; a position wins over centring, half a position is none.
    {"main", "webview|create_webview_window",
     R"({"options":{"label":"toast-huge","width":1e12,"height":1e12,"minWidth":1e15,"minHeight":-5,)"
     R"("x":1e12,"y":-1e12,"center":true}})",
     OK, "null",
     "toast-huge:create index.html \"Bramlyne\" 1920x1080 min 1920x0 at 32767,-32767 !center resizable maximizable "
     "decorations !transparent !onTop !skipTaskbar visible focus"},
    {"main", "webview|create_webview_window",
     R"({"options":{"label":"dm-2","width":0,"height":"tall","x":5,"center":true}})", OK, "null",
     "dm-2:create index.html \"Bramlyne\" 1x600 min 0x0 center resizable maximizable decorations !transparent "
     "!onTop !skipTaskbar visible focus"},
    // Pages of the private origin by path; outside pages only on the web's schemes.
    {"main", "webview|create_webview_window",
     R"({"options":{"label":"settings-1","url":"bramlyne://app/index.html?popout=settings"}})", OK, "null",
     "settings-1:create /index.html?popout=settings \"Bramlyne\" 800x600 min 0x0 !center resizable maximizable "
     "decorations !transparent !onTop !skipTaskbar visible focus"},
    {"main", "webview|create_webview_window", R"({"options":{"label":"ytwatch-1","url":"https://example.org/w?v=1"}})",
     OK, "null",
     "ytwatch-1:create outside https://example.org/w?v=1 \"Bramlyne\" 800x600 min 0x0 !center resizable "
     "maximizable decorations !transparent !onTop !skipTaskbar visible focus"},
    {"main", "webview|create_webview_window", R"({"options":{"label":"x-1","url":"file:///etc/passwd"}})", NO,
     "invalid args for plugin:webview|create_webview_window: unsupported url", ""},
    {"main", "webview|create_webview_window", R"x({"options":{"label":"x-1","url":"javascript:alert(1)"}})x", NO,
     "invalid args for plugin:webview|create_webview_window: unsupported url", ""},
    {"main", "webview|create_webview_window", R"({"options":{"label":"x-1","url":"bramlyne://other/index.html"}})", NO,
     "invalid args for plugin:webview|create_webview_window: unsupported url", ""},
    {"main", "webview|create_webview_window", R"({"options":{"label":"x-1","url":"bramlyne://app:8080/index.html"}})",
     NO, "invalid args for plugin:webview|create_webview_window: unsupported url", ""},
    {"main", "webview|create_webview_window", R"({"options":{"label":"x-1","url":"bramlyne://u@app/index.html"}})", NO,
     "invalid args for plugin:webview|create_webview_window: unsupported url", ""},
    // The label pattern, over the whole label.
    {"main", "webview|create_webview_window", R"({"options":{"label":"../x"}})", NO,
     "invalid args for plugin:webview|create_webview_window: invalid window label", ""},
    {"main", "webview|create_webview_window", R"({"options":{"label":"dm-1\n"}})", NO,
     "invalid args for plugin:webview|create_webview_window: invalid window label", ""},
    {"main", "webview|create_webview_window", R"({"options":{"label":"dm 1"}})", NO,
     "invalid args for plugin:webview|create_webview_window: invalid window label", ""},
    {"main", "webview|create_webview_window", R"({"options":{"label":"dm-\u00e9"}})", NO,
     "invalid args for plugin:webview|create_webview_window: invalid window label", ""},
    {"main", "webview|create_webview_window", R"({"options":{"label":""}})", NO,
     "invalid args for plugin:webview|create_webview_window: invalid window label", ""},
    {"main", "webview|create_webview_window", R"({"options":{"label":5}})", NO,
     "invalid args for plugin:webview|create_webview_window: invalid window label", ""},
    {"main", "webview|create_webview_window", R"({"options":5})", NO,
     "invalid args for plugin:webview|create_webview_window: invalid window label", ""},
    {"main", "webview|create_webview_window", "{}", NO,
     "invalid args for plugin:webview|create_webview_window: invalid window label", ""},
    {"main", "webview|create_webview_window", R"({"options":{"label":"main"}})", NO, "taken: main", ""},

    // Events: always as the caller, whatever label the arguments name.
    {"main", "event|listen", R"({"event":"ping"})", OK, "1", "main:listen ping"},
    {"room-1", "event|listen", R"({"event":"ping","label":"main"})", OK, "1", "room-1:listen ping"},
    {"main", "event|listen", R"({"event":5})", NO, "invalid args for plugin:event|listen: event must be a name", ""},
    {"main", "event|listen", R"({"event":""})", NO, "invalid args for plugin:event|listen: event must be a name", ""},
    {"main", "event|listen", "{}", NO, "invalid args for plugin:event|listen: event must be a name", ""},
    {"main", "event|unlisten", R"({"event":"ping","eventId":3})", OK, "null", "main:unlisten ping 3"},
    {"main", "event|unlisten", R"({"event":"ping"})", OK, "null", "main:unlisten ping 0"},
    {"main", "event|unlisten", R"({"eventId":3})", NO, "invalid args for plugin:event|unlisten: event must be a name",
     ""},
    {"room-1", "event|emit", R"({"event":"ping","payload":{"n":1,"text":"h\u00e9llo"}})", OK, "null",
     "room-1:emit ping {\"n\":1,\"text\":\"h\u00e9llo\"}"},
    {"main", "event|emit", R"({"event":"ping"})", OK, "null", "main:emit ping null"},
    {"main", "event|emit", R"({"payload":1})", NO, "invalid args for plugin:event|emit: event must be a name", ""},
    {"main", "event|emit_to", R"({"target":"room-1","event":"ping","payload":2})", OK, "null",
     "main:emit_to room-1 ping 2"},
    {"main", "event|emit_to", R"({"target":{"kind":"WebviewWindow","label":"room-1"},"event":"ping"})", OK, "null",
     "main:emit_to room-1 ping null"},
    {"main", "event|emit_to", R"({"target":5,"event":"ping"})", NO,
     "invalid args for plugin:event|emit_to: target must be a window label", ""},
    {"main", "event|emit_to", R"({"target":{},"event":"ping"})", NO,
     "invalid args for plugin:event|emit_to: target must be a window label", ""},
    {"main", "event|emit_to", R"({"target":"room-1"})", NO,
     "invalid args for plugin:event|emit_to: event must be a name", ""},

    // The application.
    {"main", "app|bundle_type", "{}", OK, "null", ""},
    {"main", "app|supports_multiple_windows", "{}", OK, "true", ""},
    {"settings-self", "app|system_tray_available", "{}", OK, "true", ""},

    // The opener.
    {"main", "opener|open_url", R"({"url":"mailto:a@example.org"})", OK, "null", "open mailto:a@example.org"},
    {"main", "opener|open_url", R"({"url":"https://exa mple.org/"})", NO, "invalid url", ""},
    {"main", "opener|reveal_item_in_dir", R"({"paths":["/home/u/Downloads/a.png","/x"]})", OK, "null",
     "reveal /home/u/Downloads/a.png"},
    {"main", "opener|reveal_item_in_dir", R"({"path":"/home/u/Downloads/a.png"})", OK, "null",
     "reveal /home/u/Downloads/a.png"},
    {"main", "opener|reveal_item_in_dir", R"({"path":"/home/u/Downloads/b.png"})", NO, "path not found", ""},
    {"main", "opener|reveal_item_in_dir", R"({"paths":[]})", NO, "path not found", ""},
    {"main", "opener|reveal_item_in_dir", R"({"paths":[5]})", NO, "path not found", ""},
    {"main", "opener|reveal_item_in_dir", "{}", NO, "path not found", ""},
    // Only what save_image_to_downloads wrote: no other path, not even one that exists.
    {"main", "opener|reveal_item_in_dir", R"({"path":"/etc/passwd"})", NO,
     "only an image saved to Downloads can be shown in its folder", ""},
    {"main", "opener|reveal_item_in_dir", R"({"path":"/home/u/Downloads/x/../a.png"})", NO,
     "only an image saved to Downloads can be shown in its folder", ""},
    {"main", "opener|reveal_item_in_dir", R"({"paths":["/home/u/.ssh/id_rsa","/home/u/Downloads/a.png"]})", NO,
     "only an image saved to Downloads can be shown in its folder", ""},

    // Keys without a row.
    {"main", "window|no_such_thing", "{}", NO, "not supported: plugin:window|no_such_thing", ""},
    {"main", "menu|new", "{}", NO, "not supported: plugin:menu|new", ""},
    {"main", "window|scene_identifier", "{}", NO, "not supported: plugin:window|scene_identifier", ""},
};

// Replays kCases one by one. Some rows also fix the order of the checks: set_size with the label
// "gone" and the value "big" must answer "window not found: gone", so the window is looked up
// before the value is read. The reveal row that mixes a private path with a.png is refused as a
// whole, so one good path doesn't carry a bad one along.
TEST(ShellTable, EveryRowReadsItsArgumentsAndActs) {
  for (const Case& c : kCases) {
    // A new Rig for each case keeps windows, log and listener ids of earlier cases out of it. The
    // accepted listen rows rely on this: both expect the id 1.
    Rig rig;
    const QString key = QStringLiteral("plugin:") + QLatin1String(c.key);
    const Reply r = rig.call(QLatin1String(c.caller), key, c.args);
    // Goes into each message below, since the loop reports the same source line for all cases.
    const std::string what = key.toStdString() + " " + c.args;
    // An ASSERT, as value and error can't be compared sensibly once success itself is wrong. It
    // ends the whole test, so cases after the first such mismatch are not run; the EXPECTs below
    // let the loop go on.
    ASSERT_EQ(r.ok, c.ok) << what << " -> " << r.error.toStdString();
    // Steps that have nothing to report still answer JSON null, so their expected result is "null"
    // and not an empty string. Failures are compared by their full text, which makes the wording
    // part of what is tested.
    if (c.ok)
      EXPECT_EQ(text(r.value), text(parse(c.result))) << what;
    else
      EXPECT_EQ(r.error, QString::fromUtf8(c.result)) << what;
    // Checked for refusals too. The expected text is read as UTF-8 because the emit row has an "é"
    // in its payload, which Latin-1 would turn into two characters.
    EXPECT_EQ(rig.fake.log.join(QStringLiteral("; ")), QString::fromUtf8(c.log)) << what;
  }
}

// Fails when a row is added to shellRows() without a successful case in kCases. Refused cases
// don't count, because they can end at the argument check and say nothing about the row's action.
TEST(ShellTable, EveryRowHasAnAnsweredCase) {
  QSet<QString> answered;
  for (const Case& c : kCases)
    if (c.ok) answered.insert(QStringLiteral("plugin:") + QLatin1String(c.key));
  // These four are called in the ApplicationRecord test, where the expected values come from
  // constants and from qVersion() and so need no fixed text in the table.
  answered << QStringLiteral("plugin:app|version") << QStringLiteral("plugin:app|name")
           << QStringLiteral("plugin:app|identifier") << QStringLiteral("plugin:app|shell_version");  // below
  // Looks in one direction only. The reverse, an OK case whose key has no row, already fails in
  // the test above, where the call answers "not supported".
  for (const ShellRow& row : shellRows()) EXPECT_TRUE(answered.contains(QLatin1String(row.key))) << row.key;
}

TEST(ShellTable, ApplicationRecord) {
  Rig rig;
  // A string_view need not end in a null character, so the length is passed on with the pointer.
  const auto q = [](std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); };
  EXPECT_EQ(rig.call("main", "plugin:app|version", "{}").value.toString(), q(kVersion));
  EXPECT_EQ(rig.call("main", "plugin:app|name", "{}").value.toString(), q(kProductName));
  EXPECT_EQ(rig.call("main", "plugin:app|identifier", "{}").value.toString(), q(kIdentifier));
  // qVersion() names the Qt library in use at run time, which can be newer than the one compiled
  // against; shell_version has to agree with the former.
  EXPECT_EQ(rig.call("main", "plugin:app|shell_version", "{}").value.toString(), QString::fromLatin1(qVersion()));
}

TEST(ShellTable, TrayAvailabilityFollowsTheDesktop) {
  Rig rig;
  // Tried in both states, so an answer that is simply fixed to true or false fails one of the two
  // checks.
  rig.fake.trayAvailable = false;
  EXPECT_EQ(rig.call("main", "plugin:app|system_tray_available", "{}").value, QJsonValue(false));
  // Changed after the table has answered once: a value remembered from the first call, or taken
  // when the table was built, would fail here.
  rig.fake.trayAvailable = true;
  EXPECT_EQ(rig.call("main", "plugin:app|system_tray_available", "{}").value, QJsonValue(true));
}

TEST(ShellTable, FailuresOfTheSystemAreAnswered) {
  Rig rig;
  // The URL below is well formed, unlike the one with a space in kCases, so the call gets past the
  // URL check and fails at the host. The error then names the URL that could not be opened.
  rig.fake.opens = false;
  EXPECT_EQ(rig.call("main", "plugin:opener|open_url", R"({"url":"https://example.org/"})").error,
            QStringLiteral("no application can open https://example.org/"));
  // a.png is both remembered and present, so the two path checks pass and the missing file manager
  // is the one reason left to fail.
  rig.fake.fileManager = false;
  EXPECT_EQ(rig.call("main", "plugin:opener|reveal_item_in_dir", R"({"path":"/home/u/Downloads/a.png"})").error,
            QStringLiteral("no file manager"));
}

// Without a known screen, sizes are held to 8K and there are no monitors to report.
TEST(ShellTable, NoScreen) {
  Rig rig;
  // A default QSize is -1x-1, not 0x0, so it can't serve as an upper bound. The fallback of
  // 7680x4320 has to take over, and both sides of 1e9 are cut down to it.
  rig.fake.desktop = QSize();
  // Cleared apart from desktop: the size limit and the monitor list are separate fields of the
  // fake.
  rig.fake.screens.clear();
  // A size out of range is clamped and still counts as a success; only a value that is no size is
  // refused.
  EXPECT_TRUE(rig.call("main", "plugin:window|set_size", R"({"value":{"width":1e9,"height":1e9}})").ok);
  EXPECT_EQ(rig.fake.log, QStringList{"main:resize 7680x4320"});
  // A missing single monitor is null, while the list below is an empty array and not null, so a
  // page can loop over it without a special case.
  EXPECT_TRUE(rig.call("main", "plugin:window|primary_monitor", "{}").value.isNull());
  EXPECT_EQ(rig.call("main", "plugin:window|available_monitors", "{}").value, QJsonValue(QJsonArray()));
}

// Every key the permission tables grant is either carried out or said to be unsupported.
TEST(ShellTable, CoversEveryGrantedKey) {
  // Rows and unsupported keys together must split the granted keys exactly: each grant in one of
  // the two, none in both, and nothing outside the grants. The steps below prove this piece by
  // piece.
  const QStringList granted = PermissionTables::builtIn().keys();
  // An exact count, so adding or dropping a grant fails here and calls for a decision on its row.
  // It has to be an ASSERT: with an empty list the loop over the grants would pass without
  // checking anything.
  ASSERT_EQ(granted.size(), 116);
  QSet<QString> rows;
  for (const ShellRow& row : shellRows()) {
    const QString key = QLatin1String(row.key);
    // Asked before the insert, because a set swallows a duplicate without a sign. Two rows for one
    // key would leave it unclear which of them answers.
    EXPECT_FALSE(rows.contains(key)) << "two rows for " << row.key;
    rows.insert(key);
  }
  // The iterators come from two separate calls, so this relies on unsupportedShellKeys() returning
  // the same list both times.
  const QSet<QString> unsupported(unsupportedShellKeys().begin(), unsupportedShellKeys().end());
  // The set drops repeats, so a size below the list's means that a key is listed twice.
  EXPECT_EQ(unsupported.size(), unsupportedShellKeys().size());
  // Between two bools, != is an exclusive or: a key found in both sets fails just like a key found
  // in neither.
  for (const QString& key : granted) EXPECT_TRUE(rows.contains(key) != unsupported.contains(key)) << key.toStdString();
  // Nothing beyond the grants: a row nobody may call is dead, a listed key a stale note.
  const QSet<QString> grantedSet(granted.begin(), granted.end());
  // For QSet, + builds the union, so one loop covers rows and unsupported keys alike.
  for (const QString& key : rows + unsupported) EXPECT_TRUE(grantedSet.contains(key)) << key.toStdString();
  Rig rig;
  // Ties the list to real behaviour: it is not enough that a key is listed, the table itself must
  // turn the call away, with the full key in the error.
  for (const QString& key : unsupported) EXPECT_EQ(rig.call("main", key, "{}").error, "not supported: " + key);
}

}  // namespace
}  // namespace bramlyne

namespace bramlyne {
namespace {

// Listener ids go past 32 bits unchanged; a window at its cap is refused, nothing added.
TEST(ShellTable, ListenerIdsAreWideAndCapped) {
  Rig rig;
  // 8589934592 + 5 = 8589934597, which would shrink to 5 if cut to 32 bits. The cast comes before
  // the shift because shifting a 32-bit int by 33 places is undefined.
  rig.fake.nextListener = (qint64(1) << 33) + 5;
  // toInteger() returns 64 bits; toInt() could not hold this id.
  EXPECT_EQ(rig.call("main", "plugin:event|listen", R"({"event":"e"})").value.toInteger(), (qint64(1) << 33) + 5);
  // The same id on its way back in, now read from JSON text. The log check below shows that it
  // reached the host whole.
  EXPECT_TRUE(rig.call("main", "plugin:event|unlisten", R"({"event":"e","eventId":8589934597})").ok);
  EXPECT_TRUE(rig.fake.log.contains(QStringLiteral("main:unlisten e 8589934597")));
  // The cap is set to the id the fake hands out next, so exactly one more listen succeeds and the
  // one after it is refused. That tests the edge itself without adding a thousand listeners first.
  rig.fake.listenerCap = rig.fake.nextListener;
  EXPECT_TRUE(rig.call("main", "plugin:event|listen", R"({"event":"e"})").ok);
  const Reply refused = rig.call("main", "plugin:event|listen", R"({"event":"e"})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, QStringLiteral("window \"main\" already has 1024 listeners"));
}

// A flash ends with another window dropping the on-top it set; a window pinned meanwhile keeps
// it. The pinned window itself, and any window once it is unpinned, still drops it.
TEST(ShellTable, APinnedWindowKeepsItsOnTopAgainstOtherWindows) {
  Rig rig;
  // The table is given just the address, so this object has to stay alive for the calls that
  // follow.
  PinnedWindows pinned;
  rig.table.setPinnedWindows(&pinned);
  const QString key = QStringLiteral("plugin:window|set_always_on_top");
  pinned.setPinned(rig.fake, QStringLiteral("room-1"), true);
  // setPinned() was handed the host as well, so the log is emptied to leave only the steps of the
  // three calls below.
  rig.fake.log.clear();
  // The held-back case: "main" tries to take on-top from a pinned window. The call still answers
  // ok, so the caller sees no error, and only the log shows that nothing was done.
  EXPECT_TRUE(rig.call(QStringLiteral("main"), key, R"({"label":"room-1","value":false})").ok);
  // The pin holds back only the removal; another window may still set on-top, and this call gives
  // the "room-1:top" entry.
  EXPECT_TRUE(rig.call(QStringLiteral("main"), key, R"({"label":"room-1","value":true})").ok);
  // Without a label the target is the caller's own window, and a window may drop its own on-top
  // although it is pinned.
  EXPECT_TRUE(rig.call(QStringLiteral("room-1"), key, R"({"value":false})").ok);
  // Three successful calls but two entries: the missing one is the first call's, whose "notop"
  // would otherwise stand at the front.
  EXPECT_EQ(rig.fake.log.join(QStringLiteral("; ")), QStringLiteral("room-1:top; room-1:notop"));
  pinned.setPinned(rig.fake, QStringLiteral("room-1"), false);
  rig.fake.log.clear();
  // The same request as the first one above. With the pin gone it goes through, which shows that
  // the pin held it back and not the fact that another window asked.
  EXPECT_TRUE(rig.call(QStringLiteral("main"), key, R"({"label":"room-1","value":false})").ok);
  EXPECT_EQ(rig.fake.log.join(QStringLiteral("; ")), QStringLiteral("room-1:notop"));
}

}  // namespace
}  // namespace bramlyne
