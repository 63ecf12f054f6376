#pragma once
// Fakes of the platform services, for the dispatcher, lock and pinning tests.
#include "core/host_services.h"
#include "core/platform_services.h"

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
  std::set<QString> open{QStringLiteral("main")};
  std::set<QString> onTop;
  QStringList log;

  bool exists(const QString& l) const override { return open.count(l) != 0; }
  bool isVisible(const QString& l) const override { return exists(l); }
  bool isFocused(const QString&) const override { return false; }
  bool show(const QString& l) override { return op(l, "show"); }
  bool hide(const QString& l) override { return op(l, "hide"); }
  bool unminimize(const QString& l) override { return op(l, "unminimize"); }
  bool setFocus(const QString& l) override { return op(l, "focus"); }
  bool setAlwaysOnTop(const QString& l, bool on) override {
    if (!op(l, on ? "top" : "notop")) return false;
    if (on) onTop.insert(l); else onTop.erase(l);
    return true;
  }

 private:
  bool op(const QString& l, const char* what) {
    if (!exists(l)) return false;
    log.append(l + QLatin1Char(':') + QLatin1String(what));
    return true;
  }
};

// Exclusive opens in the manner of OFD locks: a path is taken while any handle to it lives,
// whoever opened it. Shared by several SessionLocks, it stands for several processes.
class FakeLockOpener : public LockOpener {
 public:
  std::set<QString> held;
  QStringList opened;  // every successful open, in order

  std::unique_ptr<LockHandle> openExclusive(const QString& path, QString* error) override {
    if (held.count(path)) {
      if (error) *error = QStringLiteral("held");
      return nullptr;
    }
    held.insert(path);
    opened.append(path);
    return std::make_unique<Handle>(this, path);
  }

 private:
  struct Handle : LockHandle {
    Handle(FakeLockOpener* o, QString p) : owner(o), path(std::move(p)) {}
    ~Handle() override { owner->held.erase(path); }
    FakeLockOpener* owner;
    QString path;
  };
};

class FakeFolders : public KnownFolders {
 public:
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
    const_cast<FakeFolders*>(this)->made.append(path);
    return true;
  }
};

class FakeTasks : public TaskRunner {
 public:
  std::deque<std::function<void()>> queue;
  void spawn(std::function<void()> task) override { queue.push_back(std::move(task)); }
  void runAll() {
    while (!queue.empty()) {
      auto t = std::move(queue.front());
      queue.pop_front();
      t();
    }
  }
};

class FakeProcess : public ProcessControl {
 public:
  std::vector<int> quits;
  void quit(int code) override { quits.push_back(code); }
};

// Answers at once from a map.
class FakeCredentials : public CredentialStore {
 public:
  std::map<QString, QString> saved;
  QString failWith;  // non-empty: every request fails with this text
  int requests = 0;

  void read(const QString& u, ReplyFn done) override {
    ++requests;
    if (!failWith.isEmpty()) return done(Reply::failure(failWith));
    const auto it = saved.find(u);
    done(it == saved.end() ? Reply::success() : Reply::success(it->second));
  }
  void write(const QString& u, const QString& p, ReplyFn done) override {
    ++requests;
    if (!failWith.isEmpty()) return done(Reply::failure(failWith));
    saved[u] = p;
    done(Reply::success());
  }
  void remove(const QString& u, ReplyFn done) override {
    ++requests;
    if (!failWith.isEmpty()) return done(Reply::failure(failWith));
    saved.erase(u);
    done(Reply::success());
  }
};

class FakeQuitDialog : public QuitDialog {
 public:
  std::vector<std::function<void(bool)>> open;
  void ask(std::function<void(bool)> done) override { open.push_back(std::move(done)); }
};

class FakeInjector : public InputInjector {
 public:
  std::vector<QJsonValue> sent;
  std::optional<QString> failWith;
  std::optional<QString> inject(const QJsonValue& event) override {
    if (failWith) return failWith;
    sent.push_back(event);
    return std::nullopt;
  }
};

class FakeImages : public ImageSaver {
 public:
  std::vector<std::pair<QString, ReplyFn>> pending;
  void saveToDownloads(const QString& url, ReplyFn done) override { pending.emplace_back(url, std::move(done)); }
};

class FakeUpdater : public UpdateInstaller {
 public:
  std::vector<std::pair<QString, std::function<void(QString)>>> pending;
  void downloadAndInstall(const QString& url, std::function<void(QString)> failed) override {
    pending.emplace_back(url, std::move(failed));
  }
};

class FakeRegistry : public PerfRegistry {
 public:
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
    reply(Reply::success(QStringLiteral("done")));
  }
};

}  // namespace bramlyne::test
