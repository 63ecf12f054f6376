// Feeds arbitrary page requests through the dispatcher over fakes. Whatever a page sends, the
// host must not crash, and every call gets exactly one answer (none only when quit_app ran).
//
// Input: byte 0 picks the caller and the way in; then either a whole transport request, or a
// byte choosing the command followed by its argument text. Shell keys reach the real shell
// table over fake windows, so its argument readers and operations see page input too.
#include "core/dispatcher.h"
#include "core/image_save.h"
#include "core/login_locks.h"
#include "core/pinned_windows.h"
#include "core/remote_input.h"
#include "core/shell_table.h"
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
  std::optional<QString> inject(const QJsonValue& event, const QString& /*label*/) override {
    QString reason;
    const auto record = readRemoteInputEvent(event, &reason);
    if (!record) return remoteInputArgumentError(reason);
    Nothing synth;
    return applyRemoteInput(*record, synth);
  }
  void windowGone(const QString& /*label*/) override {}
};

const char* const kLabels[] = {"main", "room-1", "toast-1734250000000-0", "ytwatch-1", "dmcall-x"};

QStringList commandNames() {
  QStringList names;
  for (const CommandSpec& spec : hostCommands()) names.append(QLatin1String(spec.name));
  names << QStringLiteral("plugin:window|show") << QStringLiteral("plugin:opener|open_url")
        << QStringLiteral("plugin:event|emit") << QStringLiteral("plugin:window|destroy");
  for (const ShellRow& row : shellRows()) names.append(QLatin1String(row.key));
  names << unsupportedShellKeys();
  return names;
}

void check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "dispatch_fuzz: %s\n", what);
    abort();
  }
}

// Saves the page's URL over fakes: the answer's type and body come from the URL's own bytes, so
// every name the rules can make from page input is checked to stay one plain name in the folder.
class ReadingSaver : public ImageSaver {
  struct Http : UpdateTransport {
    Handlers h;
    QByteArray type;
    void get(const QString&, Handlers handlers) override { h = std::move(handlers); }
    void cancel() override {}
    QByteArray header(const QByteArray&) const override { return type; }
  };
  struct Folder : ImageFolder {
    std::optional<QString> prepare(QString*) override { return QStringLiteral("/downloads"); }
  };
  struct File : ImageFile {
    int taken = 0;
    bool exists(const QString&, const QString&) override { return taken-- > 0; }
    Created create(const QString&, const QString& name, QString*) override {
      const QByteArray bytes = name.toUtf8();
      check(!name.isEmpty() && !name.contains(QLatin1Char('/')) && !bytes.contains('\0') && bytes.size() <= 255 &&
                name != QLatin1String(".") && name != QLatin1String(".."),
            "an unsafe file name");
      return Created::Yes;
    }
    std::optional<QString> write(const QByteArray&) override { return std::nullopt; }
    std::optional<QString> finish() override { return std::nullopt; }
    void discard() override {}
  };
  struct Reveal : FileReveal {
    void reveal(const QString&) override {}
  };
  struct Timer : StallTimer {
    void restart(std::chrono::milliseconds, std::function<void()>) override {}
    void stop() override {}
  };

 public:
  void saveToDownloads(const QString& url, ReplyFn done) override {
    Http http;
    Folder folder;
    File file;
    Reveal reveal;
    Timer timer;
    const QByteArray raw = url.toUtf8();
    http.type = raw.mid(raw.size() / 2);
    file.taken = raw.isEmpty() ? 0 : static_cast<unsigned char>(raw[0]) % 4;
    int answers = 0;
    ImageSave save(http, folder, file, reveal, timer);
    save.run(url, [&](Reply r) {
      ++answers;
      done(std::move(r));
    });
    if (http.h.head) {
      http.h.head(200 + (raw.size() % 3) * 100, std::nullopt);
      if (http.h.chunk) http.h.chunk(raw);
      if (http.h.end) http.h.end();
    }
    check(answers == 1, "a save was not answered exactly once");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const QStringList names = commandNames();
  const std::uint8_t mode = data[0];
  const CallerInfo caller{QLatin1String(kLabels[(mode >> 1) % 5]), (mode & 0x80) == 0};

  FakeWindows windows;
  windows.open.insert(caller.label);
  FakeWindowOps windowOps;
  for (const char* label : kLabels) windowOps.windows[QLatin1String(label)];
  windowOps.screens.push_back(
      Monitor{QStringLiteral("Virtual-1"), QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 1});
  SavedImages saved;
  saved.remember(QStringLiteral("/downloads/a.png"));
  windowOps.files.insert(QStringLiteral("/downloads/a.png"));
  ShellTable shell(ShellTargets{windowOps, windowOps, windowOps, &saved});
  FakeTasks tasks;
  FakeProcess process;
  FakeFolders folders;
  FakeLockOpener opener;
  SessionLock sessionLock(folders, opener);
  PinnedWindows pinned;
  FakeCredentials credentials;
  FakeQuitDialog quitDialog;
  ReadingInjector input;
  ReadingSaver images;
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
    updater.pending.clear();
  }
  check(replies == (process.quits.empty() ? 1 : 0), "a call was not answered exactly once");
  return 0;
}
