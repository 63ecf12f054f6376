/*
 * Takes a page's call from request text to a single answer. handleMessage and the two call
 * overloads reduce their input to a command, JSON arguments and a reply function, and dispatch
 * wraps that function in a Once. Names starting with "plugin:" go to callShell, the others through
 * the host command table to run, at once or as a task. Origin and permission are checked before
 * arguments, and arguments before a service is asked to act. Services may keep copies of the Once
 * and answer later, since the copies share one state.
 */
#include "core/dispatcher.h"

#include "core/app_record.h"
#include "core/login_locks.h"
#include "core/perf_tier.h"
#include "core/pinned_windows.h"
#include "core/remote_input.h"
#include "core/saved_passwords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <exception>
#include <memory>

namespace bramlyne {

// Settles a call once. Later answers are dropped; when the last copy goes away unanswered
// (a service dropped its callback) the fallback answers, so no page promise hangs.
class Dispatcher::Once {
 public:
  // The state is shared by all copies, so an answer through one copy settles the call for the
  // others.
  Once(ReplyFn fn, Reply fallback) : state_(std::make_shared<State>(std::move(fn), std::move(fallback))) {}
  void operator()(Reply r) const {
    if (state_->settled) return;
    state_->settled = true;
    // The function is moved out and the call marked settled before it runs, so an answer made from
    // inside the callback is dropped, and whatever the callback captured is released when this
    // returns.
    ReplyFn fn = std::move(state_->fn);
    if (fn) fn(std::move(r));
  }
  // For quit_app: the call is never answered.
  void abandon() const {
    // Marking the call settled also keeps the destructor of the state from sending the fallback.
    state_->settled = true;
    state_->fn = nullptr;
  }
  // Const because it changes the shared state and not this handle; it has an effect only while the
  // call is unsettled.
  void setFallback(Reply r) const { state_->fallback = std::move(r); }

 private:
  struct State {
    State(ReplyFn f, Reply fb) : fn(std::move(f)), fallback(std::move(fb)) {}
    // Runs when the last copy is gone. dispatch holds a copy itself, so for an inline command
    // whose service dropped its callback, the fallback goes out as dispatch returns.
    ~State() {
      if (!settled && fn) fn(std::move(fallback));
    }
    ReplyFn fn;
    Reply fallback;
    bool settled = false;
  };
  std::shared_ptr<State> state_;
};

const std::vector<CommandSpec>& hostCommands() {
  using C = HostCommand;
  using A = ArgType;
  using M = CommandMode;
  // The table is static and not changed after it is built, so pointers to its entries stay valid
  // for tasks that start later. The argument order here decides which key is reported first when
  // several are wrong.
  static const std::vector<CommandSpec> table = {
      {C::QuitApp, "quit_app", {}, M::Inline},
      {C::ConfirmQuit, "confirm_quit", {}, M::Task},
      {C::OsPerfTier, "os_perf_tier", {}, M::Inline},
      {C::ShowMainWindow, "show_main_window", {}, M::Inline},
      {C::SetWindowPinned, "set_window_pinned", {{"pinned", A::Boolean}}, M::Inline},
      {C::DefaultServerUrl, "default_server_url", {}, M::Inline},
      {C::AcquireLoginLock, "acquire_login_lock", {{"username", A::Text}}, M::Inline},
      {C::ReleaseLoginLock, "release_login_lock", {}, M::Inline},
      {C::GetSavedPassword, "get_saved_password", {{"username", A::Text}}, M::Inline},
      {C::SaveSavedPassword, "save_saved_password", {{"username", A::Text}, {"password", A::Text}}, M::Inline},
      {C::DeleteSavedPassword, "delete_saved_password", {{"username", A::Text}}, M::Inline},
      {C::InjectInputEvent, "inject_input_event", {{"event", A::Any}}, M::Inline},
      {C::AccessibilityTrusted, "accessibility_trusted", {}, M::Inline},
      {C::OpenAccessibilitySettings, "open_accessibility_settings", {}, M::Inline},
      {C::SaveImageToDownloads, "save_image_to_downloads", {{"url", A::Text}}, M::Task},
      {C::DownloadAndInstallUpdate, "download_and_install_update", {{"url", A::Text}}, M::Task},
  };
  return table;
}

const CommandSpec* findHostCommand(const QString& name) {
  for (const CommandSpec& spec : hostCommands())
    if (name == QLatin1String(spec.name)) return &spec;
  return nullptr;
}

namespace {

const char* typeName(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::Null: return "null";
    case QJsonValue::Bool: return "a boolean";
    case QJsonValue::Double: return "a number";
    case QJsonValue::String: return "a string";
    case QJsonValue::Array: return "an array";
    case QJsonValue::Object: return "an object";
    case QJsonValue::Undefined: break;
  }
  return "nothing";
}

const char* expected(ArgType t) {
  switch (t) {
    case ArgType::Text: return "a string";
    case ArgType::Boolean: return "a boolean";
    case ArgType::Any: return "a value";
  }
  return "";
}

bool hasType(const QJsonValue& v, ArgType t) {
  switch (t) {
    case ArgType::Text: return v.isString();
    case ArgType::Boolean: return v.isBool();
    // A null counts as a value here, so {"event": null} passes and is left to the reader of the
    // event; a Text or Boolean key refuses null.
    case ArgType::Any: return !v.isUndefined();
  }
  return false;
}

QString invalidArgs(const QString& command, const QString& reason) {
  return QStringLiteral("invalid args for command `%1`: %2").arg(command, reason);
}

// Gives an empty string for a missing key or a value that is not a string. In run the keys were
// checked before this is called, so there an empty result means the page sent an empty string.
QString text(const QJsonValue& args, const char* key) { return args.toObject().value(QLatin1String(key)).toString(); }

// Looks for a repeated field in the raw text, because a parsed JSON object holds one value per key
// and no longer shows the repetition. The path says where the event sits in that text: under
// "args" in a whole request, at the top in bare arguments.
std::optional<QString> inputEventTextError(const QString& command, const QByteArray& text,
                                           const QList<QByteArrayView>& path) {
  if (command != QLatin1String("inject_input_event")) return std::nullopt;
  const auto field = duplicatedRemoteInputField(text, path);
  if (!field) return std::nullopt;
  return remoteInputArgumentError(*field);
}

}  // namespace

std::optional<QString> parseArguments(const QString& command, const QByteArray& json, QJsonValue* out) {
  // Wrapped in a list, so that any JSON value parses and a non-object is refused as such.
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson('[' + json + ']', &error);
  // The size check refuses text that is valid only because of the added brackets: empty text gives
  // a list of 0 values and "1,2" a list of 2. A lone 5 passes here and is refused by checkKeys as
  // a number where an object was expected.
  if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
    return invalidArgs(command, error.error != QJsonParseError::NoError
                                    ? QStringLiteral("malformed JSON (%1)").arg(error.errorString())
                                    : QStringLiteral("malformed JSON"));
  *out = doc.array().at(0);
  return std::nullopt;
}

namespace {
std::optional<QString> checkKeys(const QString& command, const std::vector<CommandSpec::Arg>& keys,
                                 const QJsonValue& args) {
  if (!args.isObject())
    return invalidArgs(command, QStringLiteral("expected a JSON object, found %1").arg(QLatin1String(typeName(args))));
  const QJsonObject obj = args.toObject();
  // Stops at the first key that is missing or has the wrong type, in the order of the list. Keys
  // of the object that are not listed are not looked at.
  for (const CommandSpec::Arg& arg : keys) {
    const QString key = QLatin1String(arg.key);
    const auto it = obj.constFind(key);
    if (it == obj.constEnd())
      return QStringLiteral("invalid args `%1` for command `%2`: command %2 missing required key %1").arg(key, command);
    if (!hasType(it.value(), arg.type))
      return QStringLiteral("invalid args `%1` for command `%2`: expected %3, found %4")
          .arg(key, command, QLatin1String(expected(arg.type)), QLatin1String(typeName(it.value())));
  }
  return std::nullopt;
}
}  // namespace

std::optional<QString> checkArguments(const CommandSpec& spec, const QJsonValue& args) {
  return checkKeys(QLatin1String(spec.name), spec.args, args);
}

// The services struct is copied, but its pointers and the tables reference are not owned, so what
// they refer to must outlive the dispatcher.
Dispatcher::Dispatcher(DispatcherServices services, const PermissionTables& tables)
    : services_(services), tables_(tables) {}

QString Dispatcher::notFound(const QString& command) { return QStringLiteral("command %1 not found").arg(command); }

QString Dispatcher::unavailable(const QString& command) {
  return QStringLiteral("%1 is not available in this build").arg(command);
}

QByteArray Dispatcher::encodeReply(const QJsonValue& id, const Reply& reply) {
  QJsonObject o;
  // Inserting an undefined value into a QJsonObject removes the key instead, so undefined becomes
  // null to keep "id" and "value" present. A success with an undefined value for id 7 is sent as
  // {"id":7,"ok":true,"value":null}.
  o.insert(QLatin1String("id"), id.isUndefined() ? QJsonValue(QJsonValue::Null) : id);
  o.insert(QLatin1String("ok"), reply.ok);
  if (reply.ok)
    o.insert(QLatin1String("value"), reply.value.isUndefined() ? QJsonValue(QJsonValue::Null) : reply.value);
  else
    o.insert(QLatin1String("error"), reply.error);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void Dispatcher::handleMessage(const CallerInfo& caller, const QByteArray& request,
                               std::function<void(const QByteArray&)> send) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(request, &error);
  // For text that is not an object this is an empty object, so the reads below give undefined
  // values and one check can cover every malformed case.
  const QJsonObject o = doc.object();
  const QJsonValue id = o.value(QLatin1String("id"));
  const bool idOk = id.isDouble() || id.isString();
  const QJsonValue cmd = o.value(QLatin1String("cmd"));
  if (error.error != QJsonParseError::NoError || !doc.isObject() || !idOk || !cmd.isString()) {
    // A usable id is sent back even when the rest is malformed, so the page can match the failure
    // to its call; otherwise the id is null.
    send(encodeReply(idOk ? id : QJsonValue(QJsonValue::Null),
                     Reply::failure(QStringLiteral("malformed request: expected {\"id\", \"cmd\", \"args\"}"))));
    return;
  }
  // A request without args is a call with none.
  const QJsonValue args =
      o.contains(QLatin1String("args")) ? o.value(QLatin1String("args")) : QJsonValue(QJsonObject());
  // The id is captured by value because the answer may come after this method has returned.
  dispatch(
      caller, cmd.toString(), args, [id, send = std::move(send)](Reply r) { send(encodeReply(id, r)); },
      inputEventTextError(cmd.toString(), request, {"args", "event"}));
}

void Dispatcher::call(const CallerInfo& caller, const QString& command, const QByteArray& argsJson, ReplyFn reply) {
  QJsonValue args;
  if (auto refusal = parseArguments(command, argsJson, &args)) {
    reply(Reply::failure(*refusal));
    return;
  }
  dispatch(caller, command, args, std::move(reply), inputEventTextError(command, argsJson, {"event"}));
}

// With no request text there is nothing to search for repeated fields, so no text error is passed
// on.
void Dispatcher::call(const CallerInfo& caller, const QString& command, const QJsonValue& args, ReplyFn reply) {
  dispatch(caller, command, args, std::move(reply), std::nullopt);
}

void Dispatcher::dispatch(const CallerInfo& caller, const QString& command, const QJsonValue& args, ReplyFn reply,
                          std::optional<QString> textError) {
  // Created before the first check, so refusals, results and dropped callbacks all pass through
  // the same one-answer guard.
  const Once once(std::move(reply), Reply::failure(QStringLiteral("%1 ended without an answer").arg(command)));
  if (command.startsWith(QLatin1String("plugin:"))) {
    callShell(caller, command, args, once);
    return;
  }
  // An unknown name is reported before origin and permission are looked at, so it gets the "not
  // found" text for any caller.
  const CommandSpec* spec = findHostCommand(command);
  if (!spec) return once(Reply::failure(notFound(command)));
  if (!caller.fromAppOrigin) return once(Reply::failure(PermissionTables::foreignOriginRefusal(command)));
  if (!tables_.allowsHostCommand(command, caller.label))
    return once(Reply::failure(PermissionTables::refusal(command, caller.label)));
  // From here on a quit dialog that drops its callback counts as "do not quit". The refusals above
  // still answer with their own error.
  if (spec->id == HostCommand::ConfirmQuit) once.setFallback(Reply::success(false));
  // The task captures copies of the caller, the arguments and the reply, as this frame is gone
  // when it runs; the spec pointer refers to the static table. Without a task runner the command
  // runs directly below.
  if (spec->mode == CommandMode::Task && services_.tasks) {
    // The task reads its arguments itself; this call returns at once.
    services_.tasks->spawn([this, spec, caller, args, once, textError] { run(*spec, caller, args, once, textError); });
    return;
  }
  run(*spec, caller, args, once, textError);
}

// Checks go from caller to content: origin, permission, argument shape, then the event name or
// URL. The shell is tested for null after them, so a refused call gets the same text whether or
// not a shell is present.
void Dispatcher::callShell(const CallerInfo& caller, const QString& key, const QJsonValue& args, const Once& reply) {
  if (!caller.fromAppOrigin) return reply(Reply::failure(PermissionTables::foreignOriginRefusal(key)));
  if (!tables_.isAllowed(key, caller.label, true))
    return reply(Reply::failure(PermissionTables::refusal(key, caller.label)));
  const bool openUrl = key == QLatin1String("plugin:opener|open_url");
  // Only open_url has a key checked here. For the other operations the empty list still makes sure
  // the arguments are an object, and the shell receives their keys unchecked.
  if (auto refusal = checkKeys(
          key, openUrl ? std::vector<CommandSpec::Arg>{{"url", ArgType::Text}} : std::vector<CommandSpec::Arg>{}, args))
    return reply(Reply::failure(*refusal));
  const QJsonObject obj = args.toObject();
  if (key == QLatin1String("plugin:event|emit") || key == QLatin1String("plugin:event|emit_to")) {
    const QString event = obj.value(QLatin1String("event")).toString();
    // Keeps a page from emitting an event name the tables reserve for the host, which listeners
    // could otherwise take for a message from the host.
    if (tables_.isHostEvent(event)) return reply(Reply::failure(PermissionTables::hostEventRefusal(key, event)));
  }
  if (openUrl) {
    const QString url = obj.value(QLatin1String("url")).toString();
    if (!tables_.openerAllows(url)) return reply(Reply::failure(PermissionTables::openerScopeRefusal(url)));
  }
  if (!services_.shell) return reply(Reply::failure(QStringLiteral("not supported: %1").arg(key)));
  try {
    services_.shell->call(caller, key, obj, reply);
  } catch (const std::exception& e) {
    // If the shell answered before it threw, the Once drops this failure and the page keeps the
    // first answer.
    reply(Reply::failure(QStringLiteral("%1 failed: %2").arg(key, QString::fromUtf8(e.what()))));
  }
}

// Carries out one host command that dispatch has already permitted. It may run inside dispatch or
// later from a task, so it relies on its parameters and the services alone.
void Dispatcher::run(const CommandSpec& spec, const CallerInfo& caller, const QJsonValue& args, const Once& reply,
                     const std::optional<QString>& textError) {
  const QString name = QLatin1String(spec.name);
  // Context first, then the keys; the first refusal ends the call before anything changed.
  const auto stateMissing = [&](const char* field) {
    return Reply::failure(
        QStringLiteral("state not managed for field `%1` on command `%2`").arg(QLatin1String(field), name));
  };
  if (spec.id == HostCommand::SetWindowPinned && !services_.pinnedWindows) return reply(stateMissing("pinned_windows"));
  if ((spec.id == HostCommand::AcquireLoginLock || spec.id == HostCommand::ReleaseLoginLock) && !services_.sessionLock)
    return reply(stateMissing("session_lock"));
  // Comes before the text error, so a call with no event is told about the missing key and not
  // about a repeated field.
  if (auto refusal = checkArguments(spec, args)) return reply(Reply::failure(*refusal));
  if (textError) return reply(Reply::failure(*textError));

  // The exception is caught here and not in dispatch, because a task runs this method after
  // dispatch has returned.
  try {
    switch (spec.id) {
      case HostCommand::QuitApp:
        if (!services_.process) return reply(Reply::failure(unavailable(name)));
        // Must come before quit: otherwise the fallback would be sent as a failure when the last
        // copy of the reply is destroyed.
        reply.abandon();
        services_.process->quit(0);
        return;
      case HostCommand::ConfirmQuit:
        // With no dialog to ask, the answer is a plain "no" and not an error, matching the
        // fallback set in dispatch.
        if (!services_.quitDialog) return reply(Reply::success(false));
        // The lambda's copy of the reply keeps the call open until the dialog calls back or drops
        // it.
        services_.quitDialog->ask([reply](bool quit) { reply(Reply::success(quit)); });
        return;
      case HostCommand::OsPerfTier: return reply(Reply::success(perfTier(services_.registry)));
      case HostCommand::ShowMainWindow:
        // A missing window service still counts as success here, unlike in the pin command below,
        // which reports itself unavailable.
        if (services_.windows) revealMainWindow(*services_.windows);
        return reply(Reply::success());
      case HostCommand::SetWindowPinned: {
        if (!services_.windows) return reply(Reply::failure(unavailable(name)));
        // The window is named by the caller's own label and not by an argument, so a page can pin
        // only the window it runs in.
        services_.pinnedWindows->setPinned(*services_.windows, caller.label,
                                           args.toObject().value(QLatin1String("pinned")).toBool());
        return reply(Reply::success());
      }
      case HostCommand::DefaultServerUrl:
        return reply(Reply::success(QString::fromUtf8(kDefaultServerUrl.data(), qsizetype(kDefaultServerUrl.size()))));
      case HostCommand::AcquireLoginLock: {
        const SessionLock::Acquired got = services_.sessionLock->acquire(text(args, "username"));
        // Two outcomes are kept apart: an error fails the call, while held being false is a
        // successful answer with the value false.
        return reply(got.error ? Reply::failure(*got.error) : Reply::success(got.held));
      }
      case HostCommand::ReleaseLoginLock: services_.sessionLock->release(); return reply(Reply::success());
      case HostCommand::GetSavedPassword:
        if (!services_.credentials) return reply(Reply::failure(unavailable(name)));
        // The store receives the reply itself and may answer after this method has returned.
        return services_.credentials->read(text(args, "username"), reply);
      case HostCommand::SaveSavedPassword:
        if (!services_.credentials) return reply(Reply::failure(unavailable(name)));
        {
          // Kept in a named variable so that wipe can reach it once write has returned; a
          // temporary passed straight to write could not be wiped afterwards.
          QString password = text(args, "password");
          services_.credentials->write(text(args, "username"), password, reply);
          wipe(password);
          return;
        }
      case HostCommand::DeleteSavedPassword:
        if (!services_.credentials) return reply(Reply::failure(unavailable(name)));
        return services_.credentials->remove(text(args, "username"), reply);
      case HostCommand::InjectInputEvent: {
        if (!services_.input) return reply(Reply::failure(unavailable(name)));
        // The event is passed on unchecked apart from being present, so the injector must validate
        // its fields; a returned text becomes the failure.
        const auto error = services_.input->inject(args.toObject().value(QLatin1String("event")), caller.label);
        return reply(error ? Reply::failure(*error) : Reply::success());
      }
      // Answers with a constant, as does the command below, but both calls still pass the origin,
      // permission and argument checks.
      case HostCommand::AccessibilityTrusted: return reply(Reply::success(true));
      case HostCommand::OpenAccessibilitySettings: return reply(Reply::success());
      case HostCommand::SaveImageToDownloads:
        if (!services_.images) return reply(Reply::failure(unavailable(name)));
        // The path is remembered before the page is told of it, so a follow-up call naming that
        // path already finds it recorded. The pointer is captured by value and may be null;
        // failures are passed on without being recorded.
        return services_.images->saveToDownloads(text(args, "url"), [reply, saved = services_.savedImages](Reply r) {
          if (r.ok && saved) saved->remember(r.value.toString());
          reply(std::move(r));
        });
      case HostCommand::DownloadAndInstallUpdate:
        if (!services_.updater) return reply(Reply::failure(unavailable(name)));
        // The callback carries nothing but an error text, so it can only fail the call. If the
        // updater drops it without calling, the page gets the "ended without an answer" fallback.
        return services_.updater->downloadAndInstall(
            text(args, "url"), [reply](QString error) { reply(Reply::failure(std::move(error))); });
    }
  } catch (const std::exception& e) {
    // For a command that has already answered, or for quit_app after abandon, this failure is
    // dropped by the Once.
    return reply(Reply::failure(QStringLiteral("%1 failed: %2").arg(name, QString::fromUtf8(e.what()))));
  }
}

}  // namespace bramlyne
