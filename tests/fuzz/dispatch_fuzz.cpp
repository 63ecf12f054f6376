// Feeds arbitrary page requests through the dispatcher over fakes. Whatever a page sends, the
// host must not crash, and every call gets exactly one answer (none only when quit_app ran).
//
// Input: byte 0 picks the caller and the way in; then either a whole transport request, or a
// byte choosing the command followed by its argument text.
#include "core/dispatcher.h"
#include "core/login_locks.h"
#include "core/pinned_windows.h"
#include "core/remote_input.h"
#include "host_fakes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <cstdlib>

using namespace bramlyne;
using namespace bramlyne::test;

namespace {

// Reads the event as the real injector would, then acts it out on a synthesiser that does
// nothing, so the record reader is fuzzed too.
class ReadingInjector : public InputInjector {
  struct Nothing : InputSynthesizer {
    std::optional<QString> moveTo(std::int32_t, std::int32_t) override { return std::nullopt; }
    std::optional<QString> button(MouseButton, bool) override { return std::nullopt; }
    std::optional<QString> wheel(std::int32_t) override { return std::nullopt; }
    std::optional<QString> key(const InputKey&, bool) override { return std::nullopt; }
  };

 public:
  std::optional<QString> inject(const QJsonValue& event) override {
    QString reason;
    const auto record = readRemoteInputEvent(event, &reason);
    if (!record) return remoteInputArgumentError(reason);
    Nothing synth;
    return applyRemoteInput(*record, synth);
  }
};

const char* const kLabels[] = {"main", "room-1", "toast-1734250000000-0", "ytwatch-1", "dmcall-x"};

QStringList commandNames() {
  QStringList names;
  for (const CommandSpec& spec : hostCommands()) names.append(QLatin1String(spec.name));
  names << QStringLiteral("plugin:window|show") << QStringLiteral("plugin:opener|open_url")
        << QStringLiteral("plugin:event|emit") << QStringLiteral("plugin:window|destroy");
  return names;
}

void check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "dispatch_fuzz: %s\n", what);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const QStringList names = commandNames();
  const std::uint8_t mode = data[0];
  const CallerInfo caller{QLatin1String(kLabels[(mode >> 1) % 5]), (mode & 0x40) == 0, (mode & 0x80) == 0};

  FakeWindows windows;
  windows.open.insert(caller.label);
  FakeShell shell;
  FakeTasks tasks;
  FakeProcess process;
  FakeFolders folders;
  FakeLockOpener opener;
  SessionLock sessionLock(folders, opener);
  PinnedWindows pinned;
  FakeCredentials credentials;
  FakeQuitDialog quitDialog;
  ReadingInjector input;
  FakeImages images;
  FakeUpdater updater;
  FakeRegistry registry;
  int replies = 0;
  {
    Dispatcher dispatcher(DispatcherServices{&windows, &shell, &tasks, &process, &sessionLock, &pinned, &credentials,
                                             &quitDialog, &input, &images, &updater, &registry});
    if ((mode & 1) == 0) {
      const QByteArray request(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
      dispatcher.handleMessage(caller, request, [&](const QByteArray& reply) {
        ++replies;
        const QJsonObject o = QJsonDocument::fromJson(reply).object();
        check(o.contains(QLatin1String("id")) && o.value(QLatin1String("ok")).isBool(), "reply is not {id, ok, ...}");
      });
    } else {
      if (size < 2) return 0;
      const QString cmd = names[data[1] % names.size()];
      const QByteArray args(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
      dispatcher.call(caller, cmd, args, [&](Reply r) {
        ++replies;
        check(r.ok || !r.error.isEmpty(), "failure without a text");
      });
    }
    // Let every task run and every pending service answer (or drop its callback).
    tasks.runAll();
    for (auto& ask : quitDialog.open) ask(mode & 2);
    quitDialog.open.clear();
    for (auto& [url, done] : images.pending) done(Reply::success(url));
    images.pending.clear();
    updater.pending.clear();
  }
  check(replies == (process.quits.empty() ? 1 : 0), "a call was not answered exactly once");
  return 0;
}
