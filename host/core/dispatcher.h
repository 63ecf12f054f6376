#pragma once
// The host command dispatcher: the single entry for every call a page makes through the host
// bridge. Bare names are the sixteen host commands and "plugin:" keys the shell's operations;
// both are checked against the permission tables by the caller's label (a host command no
// grant names for that label is refused), the operations then handed to ShellOperations.
//
// Wiring (platform side): each window's bridge object knows its own label and, on every call,
// whether its page is still on the private origin. It hands the posted request text to
//
//   dispatcher.handleMessage(CallerInfo{label, fromAppOrigin}, text,
//                            [bridge](const QByteArray& reply) { bridge->send(reply); });
//
// which parses the request {"id", "cmd", "args"} and sends exactly one reply
// {"id", "ok": true, "value"} or {"id", "ok": false, "error"} per request (quit_app ends the
// process instead). Inline commands reply before handleMessage returns; task commands and the
// credential store reply later, through the same callback. Everything runs on the main thread;
// the dispatcher must outlive every task it spawned (it lives as long as the process).
#include "core/host_services.h"
#include "core/permissions.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace bramlyne {

class SessionLock;
class PinnedWindows;

enum class HostCommand {
  QuitApp,
  ConfirmQuit,
  OsPerfTier,
  ShowMainWindow,
  SetWindowPinned,
  DefaultServerUrl,
  AcquireLoginLock,
  ReleaseLoginLock,
  GetSavedPassword,
  SaveSavedPassword,
  DeleteSavedPassword,
  InjectInputEvent,
  AccessibilityTrusted,
  OpenAccessibilitySettings,
  SaveImageToDownloads,
  DownloadAndInstallUpdate,
};

// Any: the key must be present; its reader checks the value (the input event record).
enum class ArgType { Text, Boolean, Any };
enum class CommandMode { Inline, Task };

struct CommandSpec {
  struct Arg {
    const char* key;
    ArgType type;
  };
  HostCommand id;
  const char* name;
  std::vector<Arg> args;  // read in this order
  CommandMode mode;
};

// The sixteen host commands.
const std::vector<CommandSpec>& hostCommands();
// Exact, case-sensitive match; null for any other name.
const CommandSpec* findHostCommand(const QString& name);

// Parses argument text as one JSON value; the refusal text when it is not JSON.
std::optional<QString> parseArguments(const QString& command, const QByteArray& json, QJsonValue* out);
// The refusal text when `args` is not an object or lacks or mistypes one of the command's
// keys (the first such key); nullopt when the command may run. Extra keys are ignored.
std::optional<QString> checkArguments(const CommandSpec& spec, const QJsonValue& args);

// What the commands act on. A null service makes the commands that need it answer an error
// text saying so (a command whose body has not landed in this build, for instance).
struct DispatcherServices {
  WindowShell* windows = nullptr;
  ShellOperations* shell = nullptr;
  TaskRunner* tasks = nullptr;  // null: task commands start at once, still without blocking
  ProcessControl* process = nullptr;
  SessionLock* sessionLock = nullptr;
  PinnedWindows* pinnedWindows = nullptr;
  CredentialStore* credentials = nullptr;
  QuitDialog* quitDialog = nullptr;
  InputInjector* input = nullptr;
  ImageSaver* images = nullptr;
  UpdateInstaller* updater = nullptr;
  const PerfRegistry* registry = nullptr;  // null: no registry, "modern"
  SavedImages* savedImages = nullptr;      // remembers each path save_image_to_downloads answers
};

class Dispatcher {
 public:
  explicit Dispatcher(DispatcherServices services, const PermissionTables& tables = PermissionTables::builtIn());

  // One request of the bridge transport (see above).
  void handleMessage(const CallerInfo& caller, const QByteArray& request, std::function<void(const QByteArray&)> send);

  // One call: `reply` is called exactly once (never for quit_app), now or later.
  void call(const CallerInfo& caller, const QString& command, const QByteArray& argsJson, ReplyFn reply);
  void call(const CallerInfo& caller, const QString& command, const QJsonValue& args, ReplyFn reply);

  static QByteArray encodeReply(const QJsonValue& id, const Reply& reply);

  // Refusal texts.
  static QString notFound(const QString& command);
  static QString unavailable(const QString& command);

 private:
  class Once;
  // `textError`: what only the request text shows (a field of the input event named twice).
  void dispatch(const CallerInfo& caller, const QString& command, const QJsonValue& args, ReplyFn reply,
                std::optional<QString> textError);
  void callShell(const CallerInfo& caller, const QString& key, const QJsonValue& args, const Once& reply);
  void run(const CommandSpec& spec, const CallerInfo& caller, const QJsonValue& args, const Once& reply,
           const std::optional<QString>& textError);

  DispatcherServices services_;
  const PermissionTables& tables_;
};

}  // namespace bramlyne
