#pragma once
// What the command dispatcher needs from the platform: small interfaces, each with a real
// implementation in host/platform and a fake in the tests.
//
// Threading: the dispatcher and everything below are used from the main thread only. Every
// completion callback handed to a service must be called exactly once, on the main thread
// (a service that works on another thread posts its answer back). A service that drops a
// callback without calling it still gets its call answered: the dispatcher then answers the
// command's fallback (false for the quit question, an error text otherwise).
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace bramlyne {

// A command's answer: a JSON value on success, a plain error text on failure.
struct Reply {
  bool ok = true;
  QJsonValue value;  // when ok
  QString error;     // when !ok

  static Reply success(QJsonValue v = QJsonValue(QJsonValue::Null)) { return {true, std::move(v), {}}; }
  static Reply failure(QString text) { return {false, QJsonValue(), std::move(text)}; }
};
using ReplyFn = std::function<void(Reply)>;

// Who made a call. The platform fills this from the bridge object of the calling window,
// never from anything the page sends.
struct CallerInfo {
  QString label;              // the calling window's label (every caller is a window of its own)
  bool fromAppOrigin = true;  // the calling page's current URL is on the private origin
};

// App windows by label. Every operation answers false when it failed or no window has that
// label; callers ignore failures.
class WindowShell {
 public:
  virtual ~WindowShell() = default;
  virtual bool exists(const QString& label) const = 0;
  virtual bool isVisible(const QString& label) const = 0;
  virtual bool isFocused(const QString& label) const = 0;
  virtual bool show(const QString& label) = 0;
  virtual bool hide(const QString& label) = 0;
  virtual bool unminimize(const QString& label) = 0;
  virtual bool setFocus(const QString& label) = 0;
  // Never activates or focuses the window.
  virtual bool setAlwaysOnTop(const QString& label, bool onTop) = 0;
};

// Brings the main window forward: unminimize, show, focus, not on top. Nothing when there
// is no main window; every failure is ignored. Shared by show_main_window and the tray.
inline void revealMainWindow(WindowShell& windows) {
  const QString main = QStringLiteral("main");
  if (!windows.exists(main)) return;
  windows.unminimize(main);
  windows.show(main);
  windows.setFocus(main);
  windows.setAlwaysOnTop(main, false);
}

// The operating system's credential store, one entry per user name (taken exactly as given).
// Answers through `done`:
//   read:   success with the password as text, or null when nothing is saved;
//   write:  success with null (replaces an earlier entry);
//   remove: success with null, also when nothing was saved;
//   any other failure: the store's own error text.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual void read(const QString& username, ReplyFn done) = 0;
  // `password` is zeroed in place once write() returns: a store copies what it keeps.
  virtual void write(const QString& username, const QString& password, ReplyFn done) = 0;
  virtual void remove(const QString& username, ReplyFn done) = 0;
};

// The native "Quit Bramlyne" question. Must not block the main thread; `done(true)` only
// when the user chose Quit. Used by confirm_quit and the tray's Quit item.
class QuitDialog {
 public:
  virtual ~QuitDialog() = default;
  virtual void ask(std::function<void(bool quit)> done) = 0;
};

// Synthetic pointer and keyboard input for remote control. `event` is the JSON value under
// the command's `event` key, from the window `label`; the implementation reads it as a
// RemoteInputEvent. Answers nullopt when the input was sent, else the error text (a malformed
// record is refused with a text naming `event` and inject_input_event, before anything is sent).
class InputInjector {
 public:
  virtual ~InputInjector() = default;
  virtual std::optional<QString> inject(const QJsonValue& event, const QString& label) = 0;
  // The window is gone: the mouse buttons its calls pressed and none released go up.
  virtual void windowGone(const QString& label) = 0;
};

// Downloads the installer at `url` and starts it; on success the process ends without an
// answer, so `failed` is called only with the error text of a failure.
class UpdateInstaller {
 public:
  virtual ~UpdateInstaller() = default;
  virtual void downloadAndInstall(const QString& url, std::function<void(QString error)> failed) = 0;
};

// The files save_image_to_downloads wrote in this run: the only paths the opener may show in
// the file manager (no page learns what else exists or opens any other folder).
class SavedImages {
 public:
  void remember(const QString& path) { paths_.insert(path); }
  bool contains(const QString& path) const { return paths_.contains(path); }

 private:
  QSet<QString> paths_;
};

// Saves the image at `url` to the Downloads folder. Answers the saved file's full path as
// text, or an error text.
class ImageSaver {
 public:
  virtual ~ImageSaver() = default;
  virtual void saveToDownloads(const QString& url, ReplyFn done) = 0;
};

class ProcessControl {
 public:
  virtual ~ProcessControl() = default;
  // Ends the process at once with `code`, without clean-up. The real one does not return.
  virtual void quit(int code) = 0;
};

// A registry value as stored: its type (1 text, 2 expandable text, 7 text list, 4 and 11
// numbers, ...) and its raw bytes (UTF-16LE for the text types).
struct RegistryValue {
  std::uint32_t type = 0;
  QByteArray data;
};

// The system's build-number record. Platforms without a registry answer nullopt.
class PerfRegistry {
 public:
  virtual ~PerfRegistry() = default;
  virtual std::optional<RegistryValue> currentBuildNumber() const = 0;
};

// Runs a task command's work off the current call: `task` must run later, on the main thread
// (it only starts asynchronous work, so the event loop is never blocked).
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  virtual void spawn(std::function<void()> task) = 0;
};

// The shell's own operations ("plugin:<facility>|<command>"): window operations by label,
// events between windows, web-view windows, the opener, app information. The dispatcher has
// already checked the caller against the permission tables (and the opener scope) before it
// calls this. `args` is the call's JSON object. A granted key without an implementation
// answers "not supported: <key>".
class ShellOperations {
 public:
  virtual ~ShellOperations() = default;
  virtual void call(const CallerInfo& caller, const QString& key, const QJsonObject& args, ReplyFn reply) = 0;
};

}  // namespace bramlyne
