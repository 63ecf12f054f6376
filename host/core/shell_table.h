#pragma once
// The shell's operations for pages ("plugin:<facility>|<command>") as a table: one row per key,
// each with the reader of its arguments and the operation it runs. Readers hold every rule about
// what a page may send (units, bounds, edges, themes, window labels, window options); operations
// only call WindowOps, PageEvents and SystemOpener, and read PinnedWindows. The dispatcher has
// checked the permission tables before a call gets here.
#include "core/host_services.h"
#include "core/pinned_windows.h"
#include "core/window_ops.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace bramlyne {

struct ShellTargets {
  WindowOps& windows;
  PageEvents& events;
  SystemOpener& opener;
  const SavedImages* savedImages = nullptr;  // what reveal_item_in_dir may show; none: nothing
  const PinnedWindows* pinnedWindows = nullptr;  // a pinned window stays on top against others' requests
};

// A call as its row's reader leaves it for the operation; each reader fills what its
// operation uses.
struct ShellCall {
  QString caller;  // the calling window's label
  QString label;   // the window operated on: `label` of the arguments, else the caller
  bool flag = false;
  QString text;    // title, theme, event name, path
  QString target;  // emit_to's window
  QSize size;      // logical, held to the desktop
  QPoint point;    // logical, held to ±32767
  Qt::Edges edges;
  QJsonValue payload;  // null when the call has none
  qint64 id = 0;
  QUrl url;
  NewWindow window;
};

struct ShellRow {
  // The refusal text, or nullopt when `out` is ready for the operation.
  using Reader = std::optional<QString> (*)(const WindowOps& windows, const QString& key, const QJsonObject& args,
                                            ShellCall& out);
  using Operation = Reply (*)(ShellTargets& to, const ShellCall& call);

  const char* key;
  Reader read;
  Operation run;
};

// Every operation this host carries out.
const std::vector<ShellRow>& shellRows();
// Granted keys of facilities this host does not build (menus, trays and images made by pages,
// path helpers, ...): they answer "not supported: <key>", like any key without a row.
const QStringList& unsupportedShellKeys();

class ShellTable final : public ShellOperations {
 public:
  explicit ShellTable(ShellTargets targets) : targets_(targets) {}
  void call(const CallerInfo& caller, const QString& key, const QJsonObject& args, ReplyFn reply) override;
  void setPinnedWindows(const PinnedWindows* pinned) { targets_.pinnedWindows = pinned; }

 private:
  ShellTargets targets_;
};

}  // namespace bramlyne
