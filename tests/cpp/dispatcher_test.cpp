/*
 * Drives the command dispatcher with fake services and checks what each call answers and which
 * services it touched. A Rig owns the fakes and the dispatcher; its call() enters as a page's call
 * would and counts the replies, while some tests send raw JSON through handleMessage instead. Task
 * commands do nothing until the test calls tasks.runAll(), and then the fakes keep the reply
 * callbacks until the test fires or drops them. So a test can stop between call, start and answer
 * and look at the state in between. The tables of commands, labels and arguments here have to
 * change along with the dispatcher's own.
 */
#include "core/dispatcher.h"

#include "core/app_record.h"
#include "core/login_locks.h"
#include "core/pinned_windows.h"
#include "host_fakes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace bramlyne {
namespace {

using namespace test;

// The count tells no answer (0) from a proper one (1) and from a repeated one (2 or more), which
// the last reply alone could not show.
struct Answer {
  int count = 0;
  Reply last;
};

// A dispatcher over fakes, with every answer counted.
struct Rig {
  // Declaration order matters: sessionLock is built from folders and opener, and the dispatcher
  // from the addresses of the rest. Members are destroyed in reverse, so the dispatcher goes
  // before the services it points to.
  FakeWindows windows;
  FakeShell shell;
  FakeTasks tasks;
  FakeProcess process;
  FakeFolders folders;
  FakeLockOpener opener;
  SessionLock sessionLock{folders, opener};
  PinnedWindows pinned;
  FakeCredentials credentials;
  FakeQuitDialog quitDialog;
  FakeInjector input;
  FakeImages images;
  FakeUpdater updater;
  FakeRegistry registry;
  SavedImages saved;
  // The pointers are matched to the fields of DispatcherServices by position, so a field added or
  // moved there has to be followed here.
  Dispatcher dispatcher{DispatcherServices{&windows, &shell, &tasks, &process, &sessionLock, &pinned, &credentials,
                                           &quitDialog, &input, &images, &updater, &registry, &saved}};

  std::shared_ptr<Answer> call(const QString& cmd, const QByteArray& args = "{}",
                               CallerInfo caller = {QStringLiteral("main")}) {
    // The answer is shared with the callback, because a fake may still hold that callback when the
    // test's own pointer is gone. Dropping it while the rig is torn down can itself produce a
    // reply, which then needs somewhere to go.
    auto a = std::make_shared<Answer>();
    dispatcher.call(caller, cmd, args, [a](Reply r) {
      ++a->count;
      a->last = std::move(r);
    });
    return a;
  }
};

// A label the command is granted to.
CallerInfo callerFor(const QString& command) {
  // set_window_pinned is the one command main may not call; the others are granted to main.
  return {command == QLatin1String("set_window_pinned") ? QStringLiteral("dmcall-1") : QStringLiteral("main")};
}

// Wraps the value in an array, since a JSON document needs an array or object at its top. Thus
// true becomes [true] and null becomes [null], which also keeps true apart from the string "true"
// when compared as text.
QString json(const QJsonValue& v) {
  return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
}

TEST(Dispatcher, NamesMatchExactly) {
  // Each name is a near miss in case, spacing, punctuation or length, or no command at all.
  // Trimming or case folding in the lookup would let some of them through, quit_app among them.
  for (const char* name : {"OS_PERF_TIER", "Os_perf_tier", "os_perf_tier ", " os_perf_tier", "os_perf_tie",
                           "os-perf-tier", "", "quit_app\n", "QUIT_APP", "quit_apps", "plugin"}) {
    Rig rig;
    const auto a = rig.call(QString::fromUtf8(name));
    ASSERT_EQ(a->count, 1) << name;
    EXPECT_FALSE(a->last.ok) << name;
    EXPECT_EQ(a->last.error, Dispatcher::notFound(QString::fromUtf8(name)));
    EXPECT_TRUE(rig.process.quits.empty()) << name;
  }
  // Embedded NUL is not ignored either.
  Rig rig;
  // The NUL is added as a QChar because a C string literal would end at it. A lookup that compared
  // C strings would stop there too and take this for os_perf_tier.
  const auto a = rig.call(QStringLiteral("os_perf_tier") + QChar(0));
  EXPECT_EQ(a->last.error, Dispatcher::notFound(QStringLiteral("os_perf_tier") + QChar(0)));
  // Fixes the number of commands, so adding one fails here until the tables in this test file are
  // brought up to date.
  EXPECT_EQ(hostCommands().size(), 16u);
}

// Refused calls name the key and the command, and change nothing.
TEST(Dispatcher, BadArgumentsAreRefusedBeforeAnythingRuns) {
  // Each of the mentions has to occur in the error: usually the key, the command, and what was
  // found instead, such as "number" for {"username":5}. The argument text is judged as it stands:
  // 1,2 is malformed, although putting brackets around it would give a valid array.
  struct Case {
    const char* cmd;
    QByteArray args;
    QStringList mentions;
  };
  const std::vector<Case> cases = {
      {"acquire_login_lock", "{}", {"username", "acquire_login_lock", "missing"}},
      {"acquire_login_lock", R"({"username":5})", {"username", "acquire_login_lock", "number"}},
      {"acquire_login_lock", R"({"username":null})", {"username", "acquire_login_lock", "null"}},
      {"acquire_login_lock", R"({"user":"alice"})", {"username", "missing"}},
      {"save_saved_password", R"({"username":"alice"})", {"password", "save_saved_password", "missing"}},
      {"save_saved_password", R"({"password":"pw"})", {"username", "save_saved_password"}},
      {"save_saved_password", R"({"username":"alice","password":["pw"]})", {"password", "array"}},
      {"get_saved_password", R"({"username":{}})", {"username", "get_saved_password", "object"}},
      {"delete_saved_password", "{}", {"username", "delete_saved_password"}},
      {"set_window_pinned", R"({"pinned":"true"})", {"pinned", "set_window_pinned", "string"}},
      {"set_window_pinned", R"({"pinned":1})", {"pinned", "set_window_pinned", "number"}},
      {"set_window_pinned", "{}", {"pinned", "set_window_pinned", "missing"}},
      {"inject_input_event", "{}", {"event", "inject_input_event"}},
      {"save_image_to_downloads", R"({"url":1})", {"url", "save_image_to_downloads"}},
      {"download_and_install_update", "{}", {"url", "download_and_install_update"}},
      // Not an object, or not JSON at all.
      {"get_saved_password", "[]", {"get_saved_password", "object", "array"}},
      {"get_saved_password", R"("alice")", {"get_saved_password", "object"}},
      {"os_perf_tier", "null", {"os_perf_tier", "object"}},
      {"release_login_lock", "7", {"release_login_lock", "object"}},
      {"acquire_login_lock", "{", {"acquire_login_lock", "malformed"}},
      {"acquire_login_lock", R"({"username":})", {"acquire_login_lock", "malformed"}},
      {"acquire_login_lock", R"({"username":"a"} {})", {"acquire_login_lock", "malformed"}},
      {"acquire_login_lock", "", {"acquire_login_lock", "malformed"}},
      {"acquire_login_lock", R"(1,2)", {"acquire_login_lock", "malformed"}},
      {"acquire_login_lock", R"(]["x")", {"acquire_login_lock", "malformed"}},
  };
  for (const Case& c : cases) {
    Rig rig;
    // Main starts out pinned so that losing the pin would show at the end. Pinning may write to
    // the window log, so the log is cleared before the call under test.
    rig.pinned.setPinned(rig.windows, QStringLiteral("main"), true);
    rig.windows.log.clear();
    const auto a = rig.call(QLatin1String(c.cmd), c.args, callerFor(QLatin1String(c.cmd)));
    // Running the queued tasks shows that a refused task command left no work behind to start
    // later.
    rig.tasks.runAll();
    ASSERT_EQ(a->count, 1) << c.cmd << " " << c.args.constData();
    EXPECT_FALSE(a->last.ok) << c.cmd << " " << c.args.constData();
    for (const QString& m : c.mentions) EXPECT_TRUE(a->last.error.contains(m)) << a->last.error.toStdString();
    // From here on, each fake has to be untouched: no lock opened, no credential request, no input
    // sent, no download started and no window changed.
    EXPECT_TRUE(rig.opener.opened.isEmpty());
    EXPECT_EQ(rig.credentials.requests, 0);
    EXPECT_TRUE(rig.input.sent.empty());
    EXPECT_TRUE(rig.images.pending.empty() && rig.updater.pending.empty());
    EXPECT_TRUE(rig.windows.log.isEmpty());
    EXPECT_TRUE(rig.pinned.isPinned(QStringLiteral("main")));
  }
}

TEST(Dispatcher, ExtraKeysAreIgnored) {
  Rig rig;
  rig.credentials.saved[QStringLiteral("alice")] = QStringLiteral("pw");
  // The wanted key may come first or last, and neither unknown keys nor an empty key name disturb
  // it.
  for (const QByteArray& args :
       {QByteArray(R"({"username":"alice"})"), QByteArray(R"({"username":"alice","x":1,"":null})"),
        QByteArray(R"({"zz":[1,{}],"username":"alice"})")}) {
    const auto a = rig.call(QStringLiteral("get_saved_password"), args);
    ASSERT_EQ(a->count, 1);
    EXPECT_TRUE(a->last.ok) << args.constData();
    EXPECT_EQ(a->last.value, QJsonValue(QStringLiteral("pw")));
  }
  // A command that takes no arguments accepts extra keys as well, as long as the text is an
  // object.
  EXPECT_TRUE(rig.call(QStringLiteral("os_perf_tier"), R"({"anything":true})")->last.ok);
}

// Valid arguments for each command, for the mode table.
QByteArray validArgs(HostCommand id) {
  // Several tests run each command with these arguments, so a new command with a required argument
  // needs its own case. With the default it would be refused for a missing key instead of reaching
  // its body.
  switch (id) {
    case HostCommand::SetWindowPinned: return R"({"pinned":true})";
    case HostCommand::AcquireLoginLock:
    case HostCommand::GetSavedPassword:
    case HostCommand::DeleteSavedPassword: return R"({"username":"alice"})";
    case HostCommand::SaveSavedPassword: return R"({"username":"alice","password":"pw"})";
    case HostCommand::InjectInputEvent: return R"({"event":{"kind":"move","x":1,"y":2}})";
    case HostCommand::SaveImageToDownloads:
    case HostCommand::DownloadAndInstallUpdate: return R"({"url":"https://example.org/x"})";
    default: return "{}";
  }
}

TEST(Dispatcher, InlineCommandsAnswerAtOnceTaskCommandsLater) {
  // These three wait for a user or a download; every other command has to be marked inline.
  const std::set<QString> tasks = {QStringLiteral("confirm_quit"), QStringLiteral("save_image_to_downloads"),
                                   QStringLiteral("download_and_install_update")};
  for (const CommandSpec& spec : hostCommands()) {
    const QString name = QLatin1String(spec.name);
    EXPECT_EQ(spec.mode == CommandMode::Task, tasks.count(name) == 1) << spec.name;
    // quit_app is inline but gives no answer, so the check for exactly one reply cannot hold for
    // it.
    if (spec.id == HostCommand::QuitApp) continue;
    Rig rig;
    const auto a = rig.call(name, validArgs(spec.id), callerFor(name));
    if (spec.mode == CommandMode::Inline) {
      EXPECT_EQ(a->count, 1) << spec.name;
      EXPECT_TRUE(a->last.ok) << spec.name << ": " << a->last.error.toStdString();
      continue;
    }
    // Nothing of a task runs inside the call; its work starts when the task runs.
    EXPECT_EQ(a->count, 0) << spec.name;
    // Callbacks waiting in a fake would mean that the work began inside the call.
    EXPECT_TRUE(rig.quitDialog.open.empty() && rig.images.pending.empty() && rig.updater.pending.empty());
    rig.tasks.runAll();
    // Each task command starts work in one of the three fakes, so the sum is 1 whichever command
    // is running. The call stays unanswered even then, because the fake still holds the callback.
    EXPECT_EQ(rig.quitDialog.open.size() + rig.images.pending.size() + rig.updater.pending.size(), 1u) << spec.name;
    EXPECT_EQ(a->count, 0) << spec.name;
  }
}

TEST(Dispatcher, SmallCommandsAnswer) {
  struct Case {
    const char* cmd;
    QJsonValue value;
  };
  const std::vector<Case> cases = {
      {"os_perf_tier", QStringLiteral("modern")},
      {"default_server_url", QString::fromUtf8(kDefaultServerUrl.data(), qsizetype(kDefaultServerUrl.size()))},
      {"accessibility_trusted", true},
      {"open_accessibility_settings", QJsonValue::Null},
      {"release_login_lock", QJsonValue::Null},
      {"show_main_window", QJsonValue::Null},
  };
  for (const Case& c : cases) {
    Rig rig;
    const auto a = rig.call(QLatin1String(c.cmd));
    ASSERT_EQ(a->count, 1);
    EXPECT_TRUE(a->last.ok) << c.cmd;
    // Comparing the serialized text keeps the types apart: an expected null is not met by false or
    // an empty string.
    EXPECT_EQ(json(a->last.value), json(c.value)) << c.cmd;
  }
  // Whatever origin the build was configured with is the one built in.
  EXPECT_EQ(QString::fromUtf8(kDefaultServerUrl.data()), QStringLiteral(BRAMLYNE_CONFIGURED_SERVER_URL));
}

TEST(Dispatcher, ShowMainWindowRevealsMainOnly) {
  Rig rig;
  rig.windows.open.insert(QStringLiteral("room-1"));
  // Main begins as an always-on-top window, so the notop step at the end of the log has something
  // to undo.
  rig.windows.onTop.insert(QStringLiteral("main"));
  EXPECT_TRUE(rig.call(QStringLiteral("show_main_window"))->last.ok);
  // The list is compared in order: the window is restored and shown before it takes the focus.
  // room-1 is open as well but must not appear.
  EXPECT_EQ(rig.windows.log, QStringList({"main:unminimize", "main:show", "main:focus", "main:notop"}));
  // With no window open there is nothing to reveal; the command still succeeds and leaves the log
  // empty.
  rig.windows.open.clear();
  rig.windows.log.clear();
  EXPECT_TRUE(rig.call(QStringLiteral("show_main_window"))->last.ok);
  EXPECT_TRUE(rig.windows.log.isEmpty());
}

TEST(Dispatcher, PinningByTheCallersLabel) {
  Rig rig;
  rig.windows.open.insert(QStringLiteral("dmcall-7"));
  const CallerInfo call{QStringLiteral("dmcall-7")};
  // The label in the arguments names main, yet dmcall-7 gets pinned: the window comes from the
  // caller, so a page cannot pin another window by naming it.
  EXPECT_TRUE(rig.call(QStringLiteral("set_window_pinned"), R"({"pinned":true,"label":"main"})", call)->last.ok);
  EXPECT_EQ(rig.pinned.snapshot(), std::vector<QString>{QStringLiteral("dmcall-7")});
  EXPECT_EQ(rig.windows.log, QStringList{"dmcall-7:top"});
  // Unpinning also removes the label from the pinned set, rather than keeping it with a false
  // mark.
  EXPECT_TRUE(rig.call(QStringLiteral("set_window_pinned"), R"({"pinned":false})", call)->last.ok);
  EXPECT_TRUE(rig.pinned.snapshot().empty());
}

TEST(Dispatcher, LoginLockCommands) {
  Rig rig;
  auto a = rig.call(QStringLiteral("acquire_login_lock"), R"({"username":"Alice"})");
  EXPECT_EQ(json(a->last.value), QStringLiteral("[true]"));
  // A lock that cannot be had is a successful call with the value false, not an error; the page
  // has to look at the value.
  a = rig.call(QStringLiteral("acquire_login_lock"), R"({"username":"alice"})");
  EXPECT_EQ(json(a->last.value), QStringLiteral("[false]"));
  // An unusable name is an error instead, and it leaves the lock taken for Alice in place, as
  // holding() shows below.
  a = rig.call(QStringLiteral("acquire_login_lock"), R"({"username":"..."})");
  EXPECT_FALSE(a->last.ok);
  EXPECT_EQ(a->last.error, QStringLiteral("Invalid username"));
  EXPECT_TRUE(rig.sessionLock.holding());
  EXPECT_TRUE(rig.call(QStringLiteral("release_login_lock"))->last.ok);
  EXPECT_FALSE(rig.sessionLock.holding());
}

TEST(Dispatcher, SavedPasswordsGoToTheStore) {
  Rig rig;
  // A user without a saved password gets a successful null, which is how a page tells "none saved"
  // from a failing store.
  EXPECT_EQ(json(rig.call(QStringLiteral("get_saved_password"), R"({"username":"bob"})")->last.value),
            QStringLiteral("[null]"));
  // The name reaches the store untrimmed, with its trailing space, and an empty password is saved
  // as an empty string rather than taken as a deletion. Deleting therefore has to use the same
  // name, space included.
  EXPECT_TRUE(rig.call(QStringLiteral("save_saved_password"), R"({"username":"Bob ","password":""})")->last.ok);
  EXPECT_EQ(rig.credentials.saved.at(QStringLiteral("Bob ")), QString());
  EXPECT_TRUE(rig.call(QStringLiteral("delete_saved_password"), R"({"username":"Bob "})")->last.ok);
  EXPECT_TRUE(rig.credentials.saved.empty());
  // The store's error text comes back to the page unchanged.
  rig.credentials.failWith = QStringLiteral("no storage access");
  const auto a = rig.call(QStringLiteral("get_saved_password"), R"({"username":"bob"})");
  EXPECT_FALSE(a->last.ok);
  EXPECT_EQ(a->last.error, QStringLiteral("no storage access"));
}

TEST(Dispatcher, InputEventsAreForwarded) {
  Rig rig;
  EXPECT_TRUE(rig.call(QStringLiteral("inject_input_event"), R"({"event":{"kind":"wheel","deltaY":-3}})")->last.ok);
  ASSERT_EQ(rig.input.sent.size(), 1u);
  EXPECT_EQ(rig.input.sent[0].toObject().value(QLatin1String("deltaY")).toInt(), -3);
  // A field named twice is refused before anything is sent, through either entry.
  QList<QByteArray> replies;
  // This goes in as a whole request, with the event nested in args. A parsed QJsonObject keeps one
  // value per key, so a repeated x can be noticed only in the raw text, and both entries have to
  // look there.
  rig.dispatcher.handleMessage(
      {QStringLiteral("main")},
      R"({"id":1,"cmd":"inject_input_event","args":{"event":{"kind":"move","x":1,"x":2,"y":3}}})",
      [&](const QByteArray& r) { replies.append(r); });
  ASSERT_EQ(replies.size(), 1);
  EXPECT_EQ(QJsonDocument::fromJson(replies[0]).object().value(QLatin1String("error")).toString(),
            QStringLiteral("invalid args `event` for command `inject_input_event`: duplicate field `x`"));
  // The same rule through call(), where the arguments arrive as separate text.
  EXPECT_EQ(rig.call(QStringLiteral("inject_input_event"), R"({"event":{"kind":"a","kind":"move"}})")->last.error,
            QStringLiteral("invalid args `event` for command `inject_input_event`: duplicate field `kind`"));
  // Still only the wheel event: neither duplicate got as far as the injector.
  EXPECT_EQ(rig.input.sent.size(), 1u);
  // The calling window goes with each event; only the windows of a controlled session may send.
  EXPECT_TRUE(
      rig.call(QStringLiteral("inject_input_event"), R"({"event":{"kind":"down"}})", {QStringLiteral("room-c1")})
          ->last.ok);
  // The injector is told who sent each event, so that it can tie what is pressed to a window and
  // release it when that window goes.
  EXPECT_EQ(rig.input.labels, QStringList({"main", "room-c1"}));
  EXPECT_EQ(rig.call(QStringLiteral("inject_input_event"), R"({"event":{"kind":"up"}})", {QStringLiteral("dm-c1")})
                ->last.error,
            QStringLiteral("inject_input_event not allowed on window \"dm-c1\""));
  // The refused event from dm-c1 was not forwarded, so the count stays at the wheel event and the
  // one from room-c1.
  EXPECT_EQ(rig.input.sent.size(), 2u);
  rig.input.failWith = QStringLiteral("no display");
  // An event without any fields passes the dispatcher, which asks only that the key is there;
  // judging the content is the injector's part, and its error is returned as it is.
  EXPECT_EQ(rig.call(QStringLiteral("inject_input_event"), R"({"event":{}})")->last.error,
            QStringLiteral("no display"));
}

TEST(Dispatcher, QuitAppEndsTheProcessWithoutAnswer) {
  Rig rig;
  const auto a = rig.call(QStringLiteral("quit_app"));
  // The fake records the exit code instead of ending the process: one quit, with code 0.
  EXPECT_EQ(rig.process.quits, std::vector<int>{0});
  // No reply may be sent on behalf of the ended call either, although a callback that is merely
  // dropped elsewhere does get an answer.
  EXPECT_EQ(a->count, 0);
}

TEST(Dispatcher, ConfirmQuitAnswersTheDialogAndInlineCommandsStillRun) {
  Rig rig;
  const auto first = rig.call(QStringLiteral("confirm_quit"));
  const auto second = rig.call(QStringLiteral("confirm_quit"));
  rig.tasks.runAll();
  // A second request opens its own box rather than joining or replacing the first.
  ASSERT_EQ(rig.quitDialog.open.size(), 2u);
  // Both boxes are open; another window's inline command answers at once.
  const auto tier = rig.call(QStringLiteral("os_perf_tier"), "{}", {QStringLiteral("room-1")});
  EXPECT_EQ(tier->count, 1);
  // The boxes are answered in reverse order and with different values, so a mix-up between the two
  // calls would show.
  rig.quitDialog.open[1](false);
  rig.quitDialog.open[0](true);
  EXPECT_EQ(json(first->last.value), QStringLiteral("[true]"));
  EXPECT_EQ(json(second->last.value), QStringLiteral("[false]"));
  // A box that goes away without an answer counts as Cancel.
  const auto third = rig.call(QStringLiteral("confirm_quit"));
  rig.tasks.runAll();
  // Clearing the list destroys the third callback unanswered, and that alone has to produce the
  // reply.
  rig.quitDialog.open.clear();
  ASSERT_EQ(third->count, 1);
  EXPECT_EQ(json(third->last.value), QStringLiteral("[false]"));
  // The callbacks of the first two boxes were destroyed by the same clear, but having been
  // answered already they must not reply again.
  EXPECT_EQ(first->count + second->count, 2);
}

TEST(Dispatcher, DownloadsAnswerLaterThroughTheirCall) {
  Rig rig;
  const auto image = rig.call(QStringLiteral("save_image_to_downloads"), R"({"url":"https://x/a.png"})");
  const auto update = rig.call(QStringLiteral("download_and_install_update"), R"({"url":"https://x/setup.exe"})");
  rig.tasks.runAll();
  ASSERT_EQ(rig.images.pending.size(), 1u);
  EXPECT_EQ(rig.images.pending[0].first, QStringLiteral("https://x/a.png"));
  // The success value is the path of the saved file, which the dispatcher passes on to the page
  // and also notes in rig.saved.
  rig.images.pending[0].second(Reply::success(QStringLiteral("/home/u/Downloads/a.png")));
  rig.images.pending[0].second(Reply::failure(QStringLiteral("late")));  // a second answer is dropped
  EXPECT_EQ(image->count, 1);
  EXPECT_EQ(image->last.value.toString(), QStringLiteral("/home/u/Downloads/a.png"));
  // The path answered is the one the opener may show later; a failed save adds none.
  EXPECT_TRUE(rig.saved.contains(QStringLiteral("/home/u/Downloads/a.png")));
  // The updater reports an error text rather than a Reply, and the dispatcher turns it into a
  // failed answer.
  rig.updater.pending[0].second(QStringLiteral("Download failed (404 Not Found)"));
  EXPECT_EQ(update->last.error, QStringLiteral("Download failed (404 Not Found)"));
  // A service that drops its callback still gets the call answered, once.
  const auto dropped = rig.call(QStringLiteral("save_image_to_downloads"), R"({"url":"https://x/b.png"})");
  rig.tasks.runAll();
  // Destroying the pending callback stands for a service that gives up silently. The page would
  // otherwise wait forever, so the call ends as a failure.
  rig.images.pending.clear();
  ASSERT_EQ(dropped->count, 1);
  EXPECT_FALSE(dropped->last.ok);
}

TEST(Dispatcher, CommandsWithoutABodyAnswerAClearError) {
  // No service is supplied at all, so each command shows what it does without its backing.
  Dispatcher d(DispatcherServices{});
  for (const CommandSpec& spec : hostCommands()) {
    int count = 0;
    Reply last;
    // Every call comes from main and has to answer before call() returns, even for the task
    // commands, as there is nothing here to run a task later. quit_app, normally silent, must
    // answer too when no process service can end the program.
    d.call({QStringLiteral("main")}, QLatin1String(spec.name), validArgs(spec.id), [&](Reply r) {
      ++count;
      last = r;
    });
    EXPECT_EQ(count, 1) << spec.name;
    // The commands that have to fail here. set_window_pinned would be refused in any case, since
    // main is not granted it. The six others succeed without a service, confirm_quit and
    // show_main_window among them.
    const std::set<HostCommand> missing = {HostCommand::QuitApp,
                                           HostCommand::GetSavedPassword,
                                           HostCommand::SaveSavedPassword,
                                           HostCommand::DeleteSavedPassword,
                                           HostCommand::InjectInputEvent,
                                           HostCommand::SaveImageToDownloads,
                                           HostCommand::DownloadAndInstallUpdate,
                                           HostCommand::SetWindowPinned,
                                           HostCommand::AcquireLoginLock,
                                           HostCommand::ReleaseLoginLock};
    EXPECT_EQ(last.ok, missing.count(spec.id) == 0) << spec.name;
    // The exact text is checked for one task command and one inline command.
    if (spec.id == HostCommand::DownloadAndInstallUpdate || spec.id == HostCommand::InjectInputEvent) {
      EXPECT_EQ(last.error, Dispatcher::unavailable(QLatin1String(spec.name)));
    }
  }
}

TEST(Dispatcher, OutsidePagesReachNothing) {
  Rig rig;
  // The label is main, which is granted most commands, so only the false flag can be the reason
  // for the refusal.
  const CallerInfo outside{QStringLiteral("main"), false};
  for (const char* cmd :
       {"os_perf_tier", "acquire_login_lock", "quit_app", "plugin:window|show", "plugin:event|emit"}) {
    const auto a = rig.call(QLatin1String(cmd), R"({"username":"alice","label":"main"})", outside);
    ASSERT_EQ(a->count, 1) << cmd;
    EXPECT_FALSE(a->last.ok) << cmd;
    EXPECT_TRUE(a->last.error.contains(QLatin1String(cmd)));
  }
  // The rig is shared by the whole loop, so these checks cover all five calls together.
  EXPECT_TRUE(rig.process.quits.empty());
  EXPECT_TRUE(rig.opener.opened.isEmpty());
  EXPECT_TRUE(rig.shell.calls.empty());
}

// Every host command from every kind of label: a command reaches only the labels the Parts
// call it from; any other caller is refused once with the table's text and nothing changes.
TEST(Dispatcher, HostCommandsByLabel) {
  // Several kinds begin alike, such as room, rooms and roominvite, or dm and dmcall. A grant to
  // room-c1 must not reach rooms-c1, so matching on the bare beginning of a label would fail here.
  const QStringList popoutKinds = {"addfriend",   "auditlogs", "cam",           "connections", "dm",      "dmcall",
                                   "editprofile", "gift",      "karaoke",       "leaderboard", "members", "music",
                                   "ntt",         "profile",   "room",          "roominvite",  "rooms",   "screen",
                                   "services",    "settings",  "subscriptions", "trivia",      "viewers", "wallet"};
  // Besides main and settings-self these are labels granted no command: toast and video windows,
  // and near misses such as "mainx", "room" without its dash, and the empty label.
  QStringList labels = {"main", "settings-self", "toast-1700000000000-0", "ytwatch-1", "mainx", "room", ""};
  for (const QString& kind : popoutKinds) labels.append(kind + QStringLiteral("-c1"));
  const QStringList everyPopout = [&] {
    QStringList out = {"settings-self"};
    for (const QString& kind : popoutKinds) out.append(kind + QStringLiteral("-c1"));
    return out;
  }();
  const QStringList mainOnly = {"main"};
  // The expected grants, written out by hand so that a change to the real permission tables has to
  // be repeated here on purpose.
  const std::map<QString, QStringList> allowed = {
      {"default_server_url", QStringList(mainOnly) + everyPopout},
      {"os_perf_tier", QStringList(mainOnly) + everyPopout},
      {"quit_app", mainOnly},
      {"confirm_quit", mainOnly},
      {"show_main_window", mainOnly},
      {"acquire_login_lock", mainOnly},
      {"get_saved_password", mainOnly},
      {"save_saved_password", mainOnly},
      {"delete_saved_password", mainOnly},
      {"inject_input_event", {"main", "room-c1"}},
      {"accessibility_trusted", {"main", "room-c1"}},
      {"open_accessibility_settings", {"main", "room-c1"}},
      {"release_login_lock", {"main", "settings-self"}},
      {"download_and_install_update", {"main", "settings-self"}},
      {"save_image_to_downloads", {"main", "room-c1", "dm-c1"}},
      {"set_window_pinned", {"dmcall-c1", "cam-c1", "screen-c1", "karaoke-c1", "music-c1", "ntt-c1", "trivia-c1"}},
  };
  // Equal sizes, together with the name check in the loop, mean that both sides list the same
  // commands.
  ASSERT_EQ(allowed.size(), hostCommands().size());
  for (const CommandSpec& spec : hostCommands()) {
    const QString name = QLatin1String(spec.name);
    ASSERT_TRUE(allowed.count(name)) << spec.name;
    for (const QString& label : labels) {
      Rig rig;
      // The window is open, so the absence of any effect cannot be put down to a missing window.
      rig.windows.open.insert(label);
      const auto a = rig.call(name, validArgs(spec.id), {label});
      rig.tasks.runAll();
      // The expected text is built per command and label, so a refusal naming the wrong window
      // also fails.
      const QString refusal = PermissionTables::refusal(name, label);
      const bool granted = allowed.at(name).contains(label);
      const std::string what = spec.name + std::string(" from ") + label.toStdString();
      if (granted) {
        // Reached its body: answered by it (quit_app never answers), never the refusal.
        EXPECT_NE(a->last.error, refusal) << what;
        continue;
      }
      ASSERT_EQ(a->count, 1) << what;
      EXPECT_FALSE(a->last.ok) << what;
      EXPECT_EQ(a->last.error, refusal) << what;
      // A refusal has to come before the body runs: the valid arguments would otherwise leave a
      // trace in one of these fakes.
      EXPECT_EQ(rig.credentials.requests, 0) << what;
      EXPECT_TRUE(rig.input.sent.empty()) << what;
      EXPECT_TRUE(rig.process.quits.empty()) << what;
      EXPECT_TRUE(rig.quitDialog.open.empty() && rig.images.pending.empty() && rig.updater.pending.empty()) << what;
      EXPECT_TRUE(rig.pinned.snapshot().empty()) << what;
      EXPECT_FALSE(rig.sessionLock.holding()) << what;
      EXPECT_TRUE(rig.windows.log.isEmpty()) << what;
    }
  }
}

TEST(Dispatcher, ShellOperationsAreCheckedByTheCallersLabel) {
  struct Case {
    const char* label;
    const char* key;
    QByteArray args;
    // Whether the operation gets to the shell. If it does, the mention is empty, which any text
    // contains, so the one error check below serves both kinds of case.
    bool reaches;
    const char* mention;
  };
  const std::vector<Case> cases = {
      {"main", "plugin:window|set_focus", R"({"label":"room-1"})", true, ""},
      {"main", "plugin:window|center", R"({"label":"main"})", true, ""},
      {"main", "plugin:window|destroy", R"({"label":"room-1"})", false, "not allowed on window \"main\""},
      {"room-1", "plugin:window|maximize", R"({"label":"room-1"})", true, ""},
      {"room-1", "plugin:window|center", R"({"label":"room-1"})", false, "plugin:window|center"},
      {"room-1", "plugin:window|set_min_size", R"({"label":"room-1"})", false, "plugin:window|set_min_size"},
      {"toast-1-0", "plugin:window|show", R"({"label":"toast-1-0"})", false, "plugin:window|show"},
      {"toast-1-0", "plugin:event|emit", R"({"event":"x","payload":null})", true, ""},
      // The host's own events are never a page's to send, whoever asks and to whom.
      {"main", "plugin:event|emit", R"({"event":"quit-requested","payload":null})", false, "quit-requested"},
      {"room-1", "plugin:event|emit_to", R"({"target":"main","event":"update-download-progress","payload":{}})", false,
       "only the host sends"},
      {"main", "plugin:event|emit", R"({"event":"Quit-requested","payload":null})", true, ""},
      {"ytwatch-1", "plugin:event|listen", R"({"event":"x"})", false, "ytwatch-1"},
      {"main", "plugin:dialog|confirm", "{}", false, "plugin:dialog|confirm"},
      {"main", "plugin:opener|open_url", R"({"url":"https://example.org"})", true, ""},
      {"main", "plugin:opener|open_url", R"({"url":"mailto:a@example.org"})", true, ""},
      {"main", "plugin:opener|open_url", R"({"url":"file:///etc/passwd"})", false, "opener scope"},
      {"main", "plugin:opener|open_url", R"x({"url":"javascript:alert(1)"})x", false, "opener scope"},
      {"main", "plugin:opener|open_url", "{}", false, "url"},
      {"toast-1-0", "plugin:opener|open_url", R"({"url":"https://example.org"})", false, "not allowed on window"},
      {"main", "plugin:window|show", "[1]", false, "object"},
      {"main", "plugin:window|show", "{", false, "malformed"},
      {"main", "plugin:Window|show", "{}", false, "plugin:Window|show"},
  };
  for (const Case& c : cases) {
    Rig rig;
    const auto a = rig.call(QLatin1String(c.key), c.args, {QLatin1String(c.label)});
    ASSERT_EQ(a->count, 1) << c.label << " " << c.key;
    EXPECT_EQ(a->last.ok, c.reaches) << c.label << " " << c.key << ": " << a->last.error.toStdString();
    // A refused operation must not reach the shell even once, not merely report an error
    // afterwards.
    EXPECT_EQ(rig.shell.calls.size(), c.reaches ? 1u : 0u) << c.label << " " << c.key;
    EXPECT_TRUE(a->last.error.contains(QLatin1String(c.mention))) << a->last.error.toStdString();
    if (c.reaches) {
      // The shell receives the caller, not the target: when main focuses room-1, the label here is
      // main and room-1 stays in the arguments, which are passed on unchanged.
      EXPECT_EQ(rig.shell.calls[0].label, QLatin1String(c.label));
      EXPECT_EQ(rig.shell.calls[0].args, QJsonDocument::fromJson(c.args).object());
    }
  }
  // A granted key with nothing to run it is "not supported", never a silent success.
  Dispatcher bare(DispatcherServices{});
  Reply last;
  // Main is granted this key, so the call gets past the permission check and fails only because
  // there is no shell to run it.
  bare.call({QStringLiteral("main")}, QStringLiteral("plugin:menu|new"), QByteArray("{}"), [&](Reply r) { last = r; });
  EXPECT_FALSE(last.ok);
  EXPECT_EQ(last.error, QStringLiteral("not supported: plugin:menu|new"));
}

TEST(Dispatcher, TransportRequestsGetOneReplyEach) {
  struct Case {
    QByteArray request;
    // The id is echoed as it came, number or string; an array, a missing id or unreadable text
    // gives null. It is also kept when the rest of the request is wrong, as with id 6, whose cmd
    // is a number.
    QByteArray reply;  // empty: just check ok=false and the id
    QJsonValue id;
  };
  const std::vector<Case> cases = {
      {R"({"id":17,"cmd":"accessibility_trusted","args":{}})", R"({"id":17,"ok":true,"value":true})", 17},
      {R"({"id":"a","cmd":"open_accessibility_settings"})", R"({"id":"a","ok":true,"value":null})",
       QStringLiteral("a")},
      {R"({"id":3,"cmd":"acquire_login_lock","args":{"username":"!"}})",
       R"({"error":"Invalid username","id":3,"ok":false})", 3},
      {R"({"id":4,"cmd":"nope","args":{}})", R"({"error":"command nope not found","id":4,"ok":false})", 4},
      {R"({"id":5,"cmd":"os_perf_tier","args":[]})", "", 5},
      {R"({"id":6,"cmd":7})", "", 6},
      {R"({"id":[],"cmd":"os_perf_tier"})", "", QJsonValue::Null},
      {R"({"cmd":"os_perf_tier"})", "", QJsonValue::Null},
      {R"([1,2])", "", QJsonValue::Null},
      {R"(nonsense)", "", QJsonValue::Null},
      {"", "", QJsonValue::Null},
  };
  for (const Case& c : cases) {
    Rig rig;
    QList<QByteArray> replies;
    rig.dispatcher.handleMessage({QStringLiteral("main")}, c.request, [&](const QByteArray& r) { replies.append(r); });
    // Even unreadable text gets exactly one reply, and the assertion also guards the access to
    // replies[0].
    ASSERT_EQ(replies.size(), 1) << c.request.constData();
    const QJsonObject o = QJsonDocument::fromJson(replies[0]).object();
    EXPECT_EQ(o.value(QLatin1String("id")), c.id) << c.request.constData();
    if (!c.reply.isEmpty()) {
      // Comparing parsed objects makes the order of keys irrelevant.
      EXPECT_EQ(o, QJsonDocument::fromJson(c.reply).object()) << replies[0].constData();
    } else {
      // The default of true makes a reply without a boolean "ok" fail the check instead of passing
      // for a refusal.
      EXPECT_FALSE(o.value(QLatin1String("ok")).toBool(true)) << replies[0].constData();
    }
  }
  // A task's reply comes later, under its own id.
  Rig rig;
  QList<QByteArray> replies;
  rig.dispatcher.handleMessage({QStringLiteral("main")}, R"({"id":9,"cmd":"confirm_quit","args":{}})",
                               [&](const QByteArray& r) { replies.append(r); });
  rig.tasks.runAll();
  // The task has run and the box is open, but nothing is sent until the user has chosen.
  EXPECT_TRUE(replies.isEmpty());
  rig.quitDialog.open.at(0)(true);
  ASSERT_EQ(replies.size(), 1);
  EXPECT_EQ(QJsonDocument::fromJson(replies[0]).object(),
            QJsonDocument::fromJson(R"({"id":9,"ok":true,"value":true})").object());
}

}  // namespace
}  // namespace bramlyne
