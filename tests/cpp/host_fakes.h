/*
 * Answers the platform interfaces of the core code from memory. A test sets a fake's public fields
 * to choose the answers, hands it to the code under test, then reads the logs, lists or counters
 * it filled. Windows, credentials and shell operations answer within the call, while tasks, quit
 * questions, image saves and updates are held until the test runs or answers them, so the test
 * decides when they complete. Nothing is synchronized, so a fake must not be used from several
 * threads at once.
 */
#pragma once
// Fakes of the platform services, for the dispatcher, lock, pinning and shell table tests.
#include "core/host_services.h"
#include "core/platform_services.h"
#include "core/window_ops.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace bramlyne::test {

// Windows by label; every operation is logged as "label:op".
class FakeWindows : public WindowShell {
 public:
  // Membership alone makes a window exist. Show and hide leave the set as it is, so a test opens
  // or closes a window by editing it.
  std::set<QString> open{QStringLiteral("main")};
  std::set<QString> onTop;
  QStringList log;

  bool exists(const QString& l) const override { return open.count(l) != 0; }
  // Existence counts as visibility, so a window still reports visible after a logged hide.
  bool isVisible(const QString& l) const override { return exists(l); }
  bool isFocused(const QString&) const override { return false; }
  bool show(const QString& l) override { return op(l, "show"); }
  bool hide(const QString& l) override { return op(l, "hide"); }
  bool unminimize(const QString& l) override { return op(l, "unminimize"); }
  bool setFocus(const QString& l) override { return op(l, "focus"); }
  bool setAlwaysOnTop(const QString& l, bool on) override {
    // The label is checked first, so an unknown window returns false and never enters onTop.
    if (!op(l, on ? "top" : "notop")) return false;
    if (on)
      onTop.insert(l);
    else
      onTop.erase(l);
    return true;
  }

 private:
  // An unknown label gives false and no entry, so the log holds just the operations that reached
  // an open window.
  bool op(const QString& l, const char* what) {
    if (!exists(l)) return false;
    log.append(l + QLatin1Char(':') + QLatin1String(what));
    return true;
  }
};

// Windows, events and opener for the shell table: windows by label with their state; every
// step is logged as "label:step[ argument]", every event and opener call likewise.
class FakeWindowOps : public WindowOps, public PageEvents, public SystemOpener {
 public:
  // The test sets this state. Steps such as minimize or setTitle are logged but do not change it,
  // so a later query still returns what the test stored.
  struct Window {
    bool visible = true, minimized = false, maximized = false, fullScreen = false, focused = false, onTop = false;
    bool enabled = true;
    WindowConfig settings;
    QString title, theme;
    double scale = 1;
    // The outer rectangle adds a frame of 1 pixel at the left, right and bottom and 30 at the top:
    // 50 - 30 = 20, and 30 + 600 + 1 = 631.
    QRect inner{100, 50, 800, 600}, outer{99, 20, 802, 631};
    std::optional<Monitor> monitor;
  };
  std::map<QString, Window> windows;
  QSize desktop{1920, 1080};
  QPoint cursor{5, 7};
  bool trayAvailable = true;
  std::vector<Monitor> screens;  // the first is the primary
  std::set<QString> files;       // paths that exist
  // The results of openUrl and showFolderOf. Both calls are logged even when these are false.
  bool opens = true, fileManager = true;
  qint64 nextListener = 1;
  qint64 listenerCap = 0;  // ids above it are refused; 0: no cap
  QStringList log;

  bool exists(const QString& l) const override { return windows.count(l) != 0; }
  // State queries go through at(), which throws std::out_of_range for an unknown label, so a test
  // must add the window before the code asks about it.
  bool isVisible(const QString& l) const override { return at(l).visible; }
  bool isFocused(const QString& l) const override { return at(l).focused; }
  bool show(const QString& l) override { return step(l, "show"); }
  bool hide(const QString& l) override { return step(l, "hide"); }
  bool unminimize(const QString& l) override { return step(l, "unminimize"); }
  bool setFocus(const QString& l) override { return step(l, "focus"); }
  bool setAlwaysOnTop(const QString& l, bool on) override { return step(l, on ? "top" : "notop"); }

  // The map is sorted by label, so the order does not depend on when the windows were added.
  QStringList labels() const override {
    QStringList out;
    for (const auto& [label, w] : windows) out.append(label);
    return out;
  }
  QPoint cursorPosition() const override { return cursor; }
  std::optional<Monitor> primaryMonitor() const override {
    return screens.empty() ? std::nullopt : std::optional<Monitor>(screens.front());
  }
  std::vector<Monitor> monitors() const override { return screens; }
  QSize desktopSize() const override { return desktop; }
  bool systemTrayAvailable() const override { return trayAvailable; }

  bool isMinimized(const QString& l) const override { return at(l).minimized; }
  bool isMaximized(const QString& l) const override { return at(l).maximized; }
  bool isFullScreen(const QString& l) const override { return at(l).fullScreen; }
  bool isAlwaysOnTop(const QString& l) const override { return at(l).onTop; }
  bool isEnabled(const QString& l) const override { return at(l).enabled; }
  WindowConfig settings(const QString& l) const override { return at(l).settings; }
  QString title(const QString& l) const override { return at(l).title; }
  QString theme(const QString& l) const override { return at(l).theme; }
  double scaleFactor(const QString& l) const override { return at(l).scale; }
  QRect innerGeometry(const QString& l) const override { return at(l).inner; }
  QRect outerGeometry(const QString& l) const override { return at(l).outer; }
  std::optional<Monitor> currentMonitor(const QString& l) const override { return at(l).monitor; }

  // The void operations drop the result of step(), so a call for an unknown window shows only as a
  // missing log entry.
  void minimize(const QString& l) override { step(l, "minimize"); }
  void maximize(const QString& l) override { step(l, "maximize"); }
  void unmaximize(const QString& l) override { step(l, "unmaximize"); }
  void setFullScreen(const QString& l, bool on) override { step(l, on ? "fullscreen" : "windowed"); }
  void center(const QString& l) override { step(l, "center"); }
  void setTitle(const QString& l, const QString& t) override { step(l, "title", t); }
  void setTheme(const QString& l, const QString& t) override { step(l, "theme", t); }
  void requestAttention(const QString& l) override { step(l, "attention"); }
  void resize(const QString& l, QSize s) override {
    // A size of 640 by 480 for "main" is logged as "main:resize 640x480".
    step(l, "resize", QStringLiteral("%1x%2").arg(s.width()).arg(s.height()));
  }
  void move(const QString& l, QPoint p) override { step(l, "move", QStringLiteral("%1,%2").arg(p.x()).arg(p.y())); }
  void startDragging(const QString& l) override { step(l, "drag"); }
  // The edges are logged as the number of their combined Qt flags: bottom (8) with right (4) gives
  // 12.
  void startResizeDragging(const QString& l, Qt::Edges e) override { step(l, "resize-drag", QString::number(int(e))); }
  void close(const QString& l) override { step(l, "close"); }
  void destroy(const QString& l) override { step(l, "destroy"); }

  // Logged as "<label>:create <page or outside URL>" and the options in a fixed order.
  std::optional<QString> create(const NewWindow& n) override {
    const WindowConfig& c = n.config;
    // A taken label is refused before anything is stored or logged. The returned text is the
    // error; nullopt means success.
    if (exists(c.label)) return QStringLiteral("taken: %1").arg(c.label);
    // Indexing inserts a Window with its default state. The config goes only into the log, so
    // settings() returns defaults until a test assigns them.
    windows[c.label];
    QStringList parts{n.outsideUrl.isEmpty() ? n.appPage : QStringLiteral("outside ") + n.outsideUrl.toString(),
                      QStringLiteral("\"%1\"").arg(c.title),
                      QStringLiteral("%1x%2 min %3x%4").arg(c.width).arg(c.height).arg(c.minWidth).arg(c.minHeight)};
    if (n.position) parts << QStringLiteral("at %1,%2").arg(n.position->x()).arg(n.position->y());
    // Every flag is written, with "!" in front when off, so an expected log line pins all nine and
    // a changed default shows up.
    const std::pair<const char*, bool> flags[] = {
        {"center", c.center},           {"resizable", c.resizable},     {"maximizable", c.maximizable},
        {"decorations", c.decorations}, {"transparent", c.transparent}, {"onTop", c.alwaysOnTop},
        {"skipTaskbar", c.skipTaskbar}, {"visible", c.visible},         {"focus", c.focus}};
    for (const auto& [name, on] : flags) parts << (on ? QString() : QStringLiteral("!")) + QLatin1String(name);
    log.append(c.label + QStringLiteral(":create ") + parts.join(QLatin1Char(' ')));
    return std::nullopt;
  }

  std::optional<qint64> listen(const QString& l, const QString& e) override {
    log.append(l + QStringLiteral(":listen ") + e);
    // The attempt is already logged here, and a refusal uses up no id. With a cap of 2, ids 1 and
    // 2 are given out and the third call gets nullopt while nextListener stays 3.
    if (listenerCap && nextListener > listenerCap) return std::nullopt;
    return nextListener++;
  }
  void unlisten(const QString& l, const QString& e, qint64 id) override {
    log.append(l + QStringLiteral(":unlisten %1 %2").arg(e).arg(id));
  }
  void emitToAll(const QString& e, const QJsonValue& payload, const QString& source) override {
    // Both texts go into one arg() call, which replaces them in a single pass, so a "%1" or "%2"
    // inside the event name is not filled in again.
    log.append(source + QStringLiteral(":emit %1 %2").arg(e, json(payload)));
  }
  void emitTo(const QString& target, const QString& e, const QJsonValue& payload, const QString& source) override {
    log.append(source + QStringLiteral(":emit_to %1 %2 %3").arg(target, e, json(payload)));
  }

  bool openUrl(const QUrl& url) override {
    log.append(QStringLiteral("open ") + url.toString());
    return opens;
  }
  bool fileExists(const QString& path) const override { return files.count(path) != 0; }
  bool showFolderOf(const QString& path) override {
    log.append(QStringLiteral("reveal ") + path);
    return fileManager;
  }

 private:
  const Window& at(const QString& l) const { return windows.at(l); }
  // A null argument adds nothing, but an empty one that is not null still adds the space: an empty
  // title may log as "main:title " with a trailing blank.
  bool step(const QString& l, const char* what, const QString& arg = QString()) {
    if (!exists(l)) return false;
    log.append(l + QLatin1Char(':') + QLatin1String(what) + (arg.isNull() ? QString() : QLatin1Char(' ') + arg));
    return true;
  }
  static QString json(const QJsonValue& v) {
    // A JSON document holds an array or object at its top, so a bare value is wrapped in an array
    // and the brackets are cut off: 5 becomes [5], then 5.
    const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
  }
};

// Exclusive opens in the manner of OFD locks: a path is taken while any handle to it lives,
// whoever opened it. Shared by several SessionLocks, it stands for several processes.
class FakeLockOpener : public LockOpener {
 public:
  // Paths are compared as plain text, so two spellings of one file count as two locks.
  std::set<QString> held;
  QStringList opened;  // every successful open, in order

  std::unique_ptr<LockHandle> openExclusive(const QString& path, QString* error) override {
    // A refusal leaves `opened` unchanged, so its length counts the successful opens.
    if (held.count(path)) {
      if (error) *error = QStringLiteral("held");
      return nullptr;
    }
    held.insert(path);
    opened.append(path);
    return std::make_unique<Handle>(this, path);
  }

 private:
  // Releases the path when destroyed. It keeps a bare pointer to the opener, so the opener must
  // outlive every handle it gave out.
  struct Handle : LockHandle {
    Handle(FakeLockOpener* o, QString p) : owner(o), path(std::move(p)) {}
    ~Handle() override { owner->held.erase(path); }
    FakeLockOpener* owner;
    QString path;
  };
};

class FakeFolders : public KnownFolders {
 public:
  // Reset this to nullopt to test a platform that reports no roaming folder.
  std::optional<QString> roaming = QStringLiteral("/home/u/.config");
  QString failMakePath;  // non-empty: makePath fails with this text
  QStringList made;

  std::optional<QString> roamingAppData() const override { return roaming; }
  std::optional<QString> localAppData() const override { return QStringLiteral("/home/u/.local/share"); }
  bool makePath(const QString& path, QString* error) const override {
    if (!failMakePath.isEmpty()) {
      if (error) *error = failMakePath;
      return false;
    }
    // The interface method is const, so recording needs the cast. It is valid only while the fake
    // object itself is not declared const.
    const_cast<FakeFolders*>(this)->made.append(path);
    return true;
  }
};

class FakeTasks : public TaskRunner {
 public:
  std::deque<std::function<void()>> queue;
  // Nothing runs here, so a test can look at the state between spawning and running.
  void spawn(std::function<void()> task) override { queue.push_back(std::move(task)); }
  void runAll() {
    while (!queue.empty()) {
      // The task leaves the queue before it runs, so it may spawn others, and those run in the
      // same runAll(). A task that always spawns another would keep the loop going forever.
      auto t = std::move(queue.front());
      queue.pop_front();
      t();
    }
  }
};

class FakeProcess : public ProcessControl {
 public:
  std::vector<int> quits;
  // Returns to the caller, so code that follows a quit keeps running in a test.
  void quit(int code) override { quits.push_back(code); }
};

// Answers at once from a map.
class FakeCredentials : public CredentialStore {
 public:
  std::map<QString, QString> saved;
  QString failWith;  // non-empty: every request fails with this text
  int requests = 0;

  void read(const QString& u, ReplyFn done) override {
    // Counted before the failure check, so failed requests are included.
    ++requests;
    if (!failWith.isEmpty()) return done(Reply::failure(failWith));
    const auto it = saved.find(u);
    // An unknown user is a success without a value, not a failure, so callers must tell the two
    // apart.
    done(it == saved.end() ? Reply::success() : Reply::success(it->second));
  }
  void write(const QString& u, const QString& p, ReplyFn done) override {
    ++requests;
    if (!failWith.isEmpty()) return done(Reply::failure(failWith));
    saved[u] = QString(p.constData(), p.size());  // a copy of its own: the caller wipes `p`
    done(Reply::success());
  }
  void remove(const QString& u, ReplyFn done) override {
    ++requests;
    if (!failWith.isEmpty()) return done(Reply::failure(failWith));
    // Erasing an unknown user changes nothing and also reports success.
    saved.erase(u);
    done(Reply::success());
  }
};

class FakeQuitDialog : public QuitDialog {
 public:
  // Each question keeps its own callback. The test answers by calling an entry with true or false,
  // and a second ask() is visible as a second entry.
  std::vector<std::function<void(bool)>> open;
  void ask(std::function<void(bool)> done) override { open.push_back(std::move(done)); }
};

class FakeInjector : public InputInjector {
 public:
  std::vector<QJsonValue> sent;
  QStringList labels;  // the caller of each event sent
  QStringList gone;
  std::optional<QString> failWith;
  std::optional<QString> inject(const QJsonValue& event, const QString& label) override {
    // A failure returns before anything is recorded, so `sent` and `labels` keep equal lengths and
    // the same index refers to the same event.
    if (failWith) return failWith;
    sent.push_back(event);
    labels.append(label);
    return std::nullopt;
  }
  void windowGone(const QString& label) override { gone.append(label); }
};

class FakeImages : public ImageSaver {
 public:
  // The URL and the unanswered callback of each save; the test calls the callback to finish it.
  std::vector<std::pair<QString, ReplyFn>> pending;
  void saveToDownloads(const QString& url, ReplyFn done) override { pending.emplace_back(url, std::move(done)); }
};

class FakeUpdater : public UpdateInstaller {
 public:
  // The stored callback takes an error text and reports failure only; there is no callback for
  // success.
  std::vector<std::pair<QString, std::function<void(QString)>>> pending;
  void downloadAndInstall(const QString& url, std::function<void(QString)> failed) override {
    pending.emplace_back(url, std::move(failed));
  }
};

class FakeRegistry : public PerfRegistry {
 public:
  // Starts empty, which is how a missing registry value looks to the caller.
  std::optional<RegistryValue> value;
  std::optional<RegistryValue> currentBuildNumber() const override { return value; }
};

class FakeShell : public ShellOperations {
 public:
  struct Call {
    QString label, key;
    QJsonObject args;
  };
  std::vector<Call> calls;
  void call(const CallerInfo& caller, const QString& key, const QJsonObject& args, ReplyFn reply) override {
    calls.push_back({caller.label, key, args});
    // The reply runs before call() returns and is the same for any key, so tests check what was
    // forwarded through `calls`.
    reply(Reply::success(QStringLiteral("done")));
  }
};

}  // namespace bramlyne::test
