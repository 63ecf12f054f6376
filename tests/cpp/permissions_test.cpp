/*
 * Checks which calls each kind of window may make, which links may be opened, and which host
 * events and host commands are granted. The expected key sets grow in layers, from what every
 * window has, through the app windows, to the additions for main and for popouts. They are
 * compared with the built-in tables using granted keys as well as keys that no window may call.
 * Small JSON texts cover absent and malformed sections, and the pattern matcher behind labels has
 * its own table.
 */
#include "core/permissions.h"

#include <QSet>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>

namespace bramlyne {
namespace {

// Splits at single spaces and keeps empty pieces, so a doubled space would yield a key with no
// command, such as "plugin:event|". Where a list runs over several literals, the space at the end
// of each piece is what separates the commands.
QStringList keysOf(const char* facility, const char* commands) {
  QStringList out;
  for (const QString& c : QString::fromLatin1(commands).split(QLatin1Char(' ')))
    out.append(QStringLiteral("plugin:%1|%2").arg(QLatin1String(facility), c));
  return out;
}

// What each kind of window may call, written out independently of config/permissions.json.
QSet<QString> everyWindow() {
  QStringList k;
  k << keysOf("app",
              "bundle_type identifier name register_listener remove_listener supports_multiple_windows "
              "system_tray_available version shell_version")
    << keysOf("event", "emit emit_to listen unlisten") << keysOf("image", "from_bytes from_path new rgba size")
    << keysOf("menu",
              "append create_default get insert is_checked is_enabled items new popup prepend remove remove_at "
              "set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
              "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text")
    << keysOf("path", "basename dirname extname is_absolute join normalize resolve resolve_directory")
    << keysOf("resources", "close")
    << keysOf("tray",
              "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template set_menu "
              "set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible")
    << keysOf("webview", "get_all_webviews internal_toggle_devtools webview_position webview_size")
    << keysOf("window",
              "activity_name available_monitors close current_monitor cursor_position get_all_windows "
              "inner_position inner_size internal_toggle_maximize is_always_on_top is_closable is_decorated "
              "is_enabled is_focused is_fullscreen is_maximizable is_maximized is_minimizable is_minimized "
              "is_resizable is_visible monitor_from_point outer_position outer_size primary_monitor scale_factor "
              "scene_identifier theme title");
  // These are 94 distinct keys, the whole allowance of a toast window and the base for the larger
  // sets.
  return {k.begin(), k.end()};
}
QSet<QString> appWindows() {
  // Adds 14 keys to the 94, which makes 108 shared by the main window and the popouts.
  QStringList k;
  k << keysOf("opener", "open_url reveal_item_in_dir") << keysOf("webview", "create_webview_window")
    << keysOf("window",
              "hide show minimize unminimize set_focus set_size set_position start_dragging set_always_on_top "
              "set_theme request_user_attention");
  return everyWindow() + QSet<QString>(k.begin(), k.end());
}
// The main window has center and the popouts do not, so neither set contains the other.
QSet<QString> mainWindow() { return appWindows() + QSet<QString>{QStringLiteral("plugin:window|center")}; }
QSet<QString> popoutWindows() {
  // Seven more keys bring a popout to 115.
  const QStringList k = keysOf("window", "maximize unmaximize toggle_maximize set_fullscreen set_title start_resize_dragging destroy");
  return appWindows() + QSet<QString>(k.begin(), k.end());
}

// Label prefixes, to which the test adds a dash and a suffix. Several begin alike, such as room,
// rooms and roominvite, so the dash matters when telling them apart.
const char* const kPopoutKinds[] = {"dm",          "room",        "cam",           "screen",    "karaoke", "viewers",
                                    "music",       "ntt",         "trivia",        "rooms",     "connections", "addfriend",
                                    "leaderboard", "wallet",      "settings",      "editprofile", "members", "subscriptions",
                                    "auditlogs",   "services",    "gift",          "profile",   "roominvite", "dmcall"};

TEST(Permissions, EveryLabelKindAgainstEveryKey) {
  const PermissionTables& t = PermissionTables::builtIn();
  const QStringList keys = t.keys();
  // 108 shared keys, one for main and seven for popouts make 116. The set comparison below shows
  // which key differs when the count is off.
  ASSERT_EQ(keys.size(), 116);
  EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()), mainWindow() + popoutWindows());

  // A toast gets the base set. The ytwatch label gets nothing at all, although it has the same
  // prefix and dash form as the others.
  std::map<QString, QSet<QString>> expected = {
      {QStringLiteral("main"), mainWindow()},
      {QStringLiteral("toast-1734250000000-3"), everyWindow()},
      {QStringLiteral("ytwatch-1"), {}},
  };
  for (const char* kind : kPopoutKinds) expected[QLatin1String(kind) + QStringLiteral("-Ab_9")] = popoutWindows();
  // 24 popout kinds plus the three entries above. A prefix listed twice would share one map entry
  // and make this count fall short.
  ASSERT_EQ(expected.size(), 27u);

  // Keys no window may call sit beside the granted ones.
  QStringList probe = keys;
  // The last three probes are a trailing space, a capital first letter and an empty key: keys must
  // match exactly, with no trimming or case folding.
  probe << QStringLiteral("plugin:dialog|message") << QStringLiteral("plugin:dialog|confirm")
        << QStringLiteral("plugin:dialog|open") << QStringLiteral("plugin:dialog|save")
        << QStringLiteral("plugin:opener|open_path") << QStringLiteral("plugin:window|set_min_size")
        << QStringLiteral("plugin:window|set_background_color") << QStringLiteral("plugin:window|set_decorations")
        << QStringLiteral("plugin:webview|create_webview") << QStringLiteral("plugin:webview|set_webview_position")
        << QStringLiteral("plugin:window|show ") << QStringLiteral("Plugin:window|show") << QString();
  for (const auto& [label, granted] : expected) {
    int allowed = 0;
    for (const QString& key : probe) {
      // The expected answer comes from the set for this label, so a key granted to popouts alone
      // must be refused for main, and the other way round.
      const bool is = t.isAllowed(key, label, true);
      EXPECT_EQ(is, granted.contains(key)) << label.toStdString() << " " << key.toStdString();
      allowed += is;
      // With false as the last argument the page is an outside one, and even a key granted to this
      // label must be refused.
      EXPECT_FALSE(t.isAllowed(key, label, false)) << "outside page " << key.toStdString();
    }
    // The totals follow from the layers: 94 for a toast, 94 + 14 + 1 = 109 for main and 94 + 14 +
    // 7 = 115 for a popout. The extra probes must add nothing to them.
    const int total = label == QLatin1String("main")              ? 109
                      : label.startsWith(QLatin1String("toast-")) ? 94
                      : label == QLatin1String("ytwatch-1")       ? 0
                                                                  : 115;
    EXPECT_EQ(allowed, total) << label.toStdString();
  }
}

// isAllowed gives the same answer whether a key is listed once or twice, so this test counts
// entries in the raw permission lists. Adding or removing a repeated entry in the tables means
// changing the lists here as well.
TEST(Permissions, TheTablesListSomeKeysTwice) {
  std::map<QString, std::map<QString, int>> counts;
  for (const auto& cap : PermissionTables::builtIn().capabilities())
    for (const QString& key : cap.permissions) ++counts[cap.name][key];
  const QStringList twiceInMain = {"plugin:window|current_monitor", "plugin:window|outer_position", "plugin:window|scale_factor"};
  // The popout capability repeats the same three keys as main and two more; the toast capability
  // repeats none.
  const QStringList twiceInPopouts = twiceInMain + QStringList{"plugin:window|is_fullscreen", "plugin:window|is_maximized"};
  for (const auto& [cap, twice] : {std::pair{QStringLiteral("main-window"), twiceInMain},
                                   std::pair{QStringLiteral("popout-windows"), twiceInPopouts},
                                   std::pair{QStringLiteral("toast-windows"), QStringList{}}}) {
    // Needed because counts[cap] would create an empty entry for a missing capability, and the
    // loop below would then pass without checking anything.
    ASSERT_TRUE(counts.count(cap)) << cap.toStdString();
    for (const auto& [key, n] : counts[cap]) EXPECT_EQ(n, twice.contains(key) ? 2 : 1) << cap.toStdString() << " " << key.toStdString();
  }
}

TEST(Permissions, LabelsMatchTheWholePattern) {
  const PermissionTables& t = PermissionTables::builtIn();
  // The two keys differ in reach: show is for main and popouts, while version is for toasts as
  // well.
  const QString show = QStringLiteral("plugin:window|show");
  const QString version = QStringLiteral("plugin:app|version");
  struct Case {
    const char* label;
    bool allowed;
  };
  // The part after the dash may be empty, so "room-" matches, but "room" without the dash does
  // not. "main" is a whole label and takes no suffix. Case counts, and extra text in front is
  // refused.
  for (const Case& c : std::vector<Case>{{"main", true},
                                        {"Main", false},
                                        {"main-1", false},
                                        {" main", false},
                                        {"room-", true},
                                        {"room", false},
                                        {"xroom-1", false},
                                        {"ROOM-1", false},
                                        {"dmcall-1", true},
                                        {"toast-", false},
                                        {"", false}}) {
    EXPECT_EQ(t.isAllowed(show, QLatin1String(c.label), true), c.allowed) << c.label;
  }
  // The label "toast-" was refused for show above, yet it is a valid toast label: the refusal came
  // from the key. Without the dash the label matches nothing.
  EXPECT_TRUE(t.isAllowed(version, QStringLiteral("toast-"), true));
  EXPECT_FALSE(t.isAllowed(version, QStringLiteral("toast"), true));
}

TEST(Permissions, OpenerScope) {
  const PermissionTables& t = PermissionTables::builtIn();
  for (const char* url : {"mailto:someone@example.org", "tel:+15550100", "http://example.org/", "https://example.org/a?b#c",
                          "https://"})
    EXPECT_TRUE(t.openerAllows(QLatin1String(url))) << url;
  // "https:example.org" fails for want of the slashes and "mailto" for want of the colon. A
  // leading space is not trimmed, so it also spoils the match.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,x", "ftp://example.org", "",
                          "bramlyne://app/index.html", " https://example.org", "https:example.org", "mailto"})
    EXPECT_FALSE(t.openerAllows(QLatin1String(url))) << url;
}

TEST(Permissions, HostEventsAndHostCommandGrants) {
  const PermissionTables& t = PermissionTables::builtIn();
  // Event names are compared whole and with case, so the near misses in the next list are refused.
  for (const char* e : {"quit-requested", "update-download-progress", "window-destroyed"})
    EXPECT_TRUE(t.isHostEvent(QLatin1String(e))) << e;
  for (const char* e : {"Quit-requested", "quit-requested ", "", "window:close-requested", "bramlyne-session"})
    EXPECT_FALSE(t.isHostEvent(QLatin1String(e))) << e;
  // Grants match whole labels and exact names; anything else is refused.
  EXPECT_TRUE(t.allowsHostCommand(QStringLiteral("get_saved_password"), QStringLiteral("main")));
  // The popout and toast labels here are valid elsewhere, but this command is not granted to them.
  for (const char* label : {"main ", "Main", "mainx", "xmain", "settings-self", "room-1", "toast-1-0", ""})
    EXPECT_FALSE(t.allowsHostCommand(QStringLiteral("get_saved_password"), QLatin1String(label))) << label;
  for (const char* cmd : {"Get_saved_password", "get_saved_password ", "plugin:window|show", ""})
    EXPECT_FALSE(t.allowsHostCommand(QLatin1String(cmd), QStringLiteral("main"))) << cmd;
  // Host commands can be granted to some popout kinds and not others: room-1 may save an image,
  // while roominvite-1, which starts with the same letters, may not.
  EXPECT_TRUE(t.allowsHostCommand(QStringLiteral("save_image_to_downloads"), QStringLiteral("room-1")));
  EXPECT_FALSE(t.allowsHostCommand(QStringLiteral("save_image_to_downloads"), QStringLiteral("roominvite-1")));
  // Without grants nothing is granted.
  const auto bare = PermissionTables::fromJson(R"({"capabilities":[],"openerScope":[]})");
  // The hostCommands section is absent from this JSON, which is allowed and grants nothing, even
  // to main.
  EXPECT_FALSE(bare.allowsHostCommand(QStringLiteral("os_perf_tier"), QStringLiteral("main")));
}

TEST(Permissions, Globs) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  // Pieces between stars must follow each other without overlapping: "a*a" needs two letters, so
  // "a" fails. For "a*bc*bc" on "abcbc", the first bc takes positions 1 and 2 and leaves 3 and 4
  // for the last. A question mark is an ordinary character and matches only itself.
  for (const Case& c : std::vector<Case>{{"*", "", true},
                                        {"*", "anything", true},
                                        {"", "", true},
                                        {"", "a", false},
                                        {"a*", "a", true},
                                        {"*a", "ba", true},
                                        {"*a", "ab", false},
                                        {"a*a", "a", false},
                                        {"a*a", "aa", true},
                                        {"a*b*c", "abc", true},
                                        {"a*b*c", "axxbyyc", true},
                                        {"a*b*c", "acb", false},
                                        {"a*bc*bc", "abcbc", true},
                                        {"a**b", "ab", true},
                                        {"a?b", "axb", false},
                                        {"a?b", "a?b", true}})
    EXPECT_EQ(Glob(QLatin1String(c.pattern)).matches(QString::fromLatin1(c.text)), c.match) << c.pattern << " " << c.text;
}

TEST(Permissions, FaultyDataIsRejected) {
  // capabilities and openerScope are both required, as the first entries show. hostEvents and
  // hostCommands may be left out, but when present they must have the right shape: a plain string
  // where a list belongs, or a grant without its commands, is an error and not an empty grant.
  for (const char* json : {"", "[]", "{}", R"({"capabilities":[]})", R"({"capabilities":[1],"openerScope":[]})",
                           R"({"capabilities":[{"name":"x","windows":"main","permissions":[]}],"openerScope":[]})",
                           R"({"capabilities":[{"name":"x","windows":[],"permissions":[3]}],"openerScope":[]})",
                           R"({"capabilities":[],"openerScope":[{"uri":"x"}]})",
                           R"({"capabilities":[],"openerScope":[],"hostEvents":"quit-requested"})",
                           R"({"capabilities":[],"openerScope":[],"hostCommands":[{"windows":"main","commands":[]}]})",
                           R"({"capabilities":[],"openerScope":[],"hostCommands":[{"windows":["t"]}]})",
                           R"({"capabilities":[],"openerScope":[],"hostCommands":{"windows":["t"],"commands":[]}})"})
    EXPECT_THROW(PermissionTables::fromJson(json), std::runtime_error) << json;
  // The counterpart to the faulty texts: the two required sections are enough to load. The label
  // pattern then works as in the built-in tables, and an empty openerScope refuses even an https
  // link.
  const auto t = PermissionTables::fromJson(
      R"({"capabilities":[{"name":"x","windows":["a-*"],"permissions":["plugin:k|v"]}],"openerScope":[]})");
  EXPECT_TRUE(t.isAllowed(QStringLiteral("plugin:k|v"), QStringLiteral("a-1"), true));
  EXPECT_FALSE(t.openerAllows(QStringLiteral("https://x")));
}

}  // namespace
}  // namespace bramlyne
