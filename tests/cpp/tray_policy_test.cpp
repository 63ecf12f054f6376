/*
 * Drives the tray and quit rules with fakes in place of a real tray, window or message box. A
 * recording window shell logs the operations it gets, and the tests compare the joined log with an
 * expected string, so both the operations and their order are checked. The quit test keeps the
 * dialog's callbacks and answers them by hand, which separates what happens before the answer from
 * what happens after it.
 */
#include "core/tray_policy.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace bramlyne;

namespace {

// One window "main" (unless absent) that records the operations it receives.
class RecordingWindows : public WindowShell {
 public:
  bool hasMain = true;
  bool visible = false;
  mutable QStringList log;
  // Existence queries leave no log entry, so a caller that checks first and then gives up shows an
  // empty log.
  bool exists(const QString& l) const override { return l == "main" && hasMain; }
  bool isVisible(const QString& l) const override {
    log << "visible?";
    return exists(l) && visible;
  }
  bool isFocused(const QString&) const override { return false; }
  bool op(const QString& what, const QString& l) {
    // Logged before the existence check, so an operation sent to a missing window still shows up
    // and breaks a test that expects an empty log.
    log << what;
    return exists(l);
  }
  bool show(const QString& l) override { return op("show", l); }
  bool hide(const QString& l) override { return op("hide", l); }
  bool unminimize(const QString& l) override { return op("unminimize", l); }
  bool setFocus(const QString& l) override { return op("focus", l); }
  bool setAlwaysOnTop(const QString& l, bool on) override { return op(on ? "top" : "not-top", l); }
};

// Joined log of a full reveal in the required order; not-top is setAlwaysOnTop called with false.
constexpr auto kReveal = "unminimize|show|focus|not-top";

TEST(TrayIcon, OnlyTheLeftButtonReleaseReveals) {
  using K = TrayPointerKind;
  using B = TrayButton;
  using S = TrayButtonState;
  struct Case {
    TrayPointerEvent event;
    bool reveals;
  } cases[] = {
      {{K::Click, B::Left, S::Up}, true},       {{K::Click, B::Left, S::Down}, false},
      {{K::Click, B::Right, S::Up}, false},     {{K::Click, B::Right, S::Down}, false},
      {{K::Click, B::Middle, S::Up}, false},    {{K::DoubleClick, B::Left, S::Up}, false},
      {{K::Enter, B::Left, S::Up}, false},      {{K::Move, B::Left, S::Up}, false},
      {{K::Leave, B::Left, S::Up}, false},
  };
  for (const auto& c : cases) {
    RecordingWindows w;
    handleTrayIconEvent(c.event, w);
    EXPECT_EQ(w.log.join('|').toStdString(), c.reveals ? kReveal : "")
        << static_cast<int>(c.event.kind) << static_cast<int>(c.event.button) << static_cast<int>(c.event.state);
  }
  struct Activation {
    TrayActivation activation;
    bool reveals;
  } activations[] = {{TrayActivation::Primary, true},
                     {TrayActivation::Context, false},
                     {TrayActivation::DoubleClick, false},
                     {TrayActivation::Middle, false},
                     {TrayActivation::Unknown, false}};
  // Activation reasons share the rule for pointer events: each is first mapped to an event, and of
  // these five only Primary maps to one that reveals.
  for (const auto& a : activations)
    EXPECT_EQ(trayEventRevealsMain(trayPointerEventFor(a.activation)), a.reveals) << static_cast<int>(a.activation);

  RecordingWindows none;
  none.hasMain = false;
  handleTrayIconEvent({K::Click, B::Left, S::Up}, none);
  EXPECT_TRUE(none.log.isEmpty());
}

TEST(TrayMenu, ItemsAndWhatChoosingThemDoes) {
  ASSERT_EQ(kTrayMenu.size(), 2u);
  EXPECT_STREQ(kTrayMenu[0].id, "show");
  EXPECT_STREQ(kTrayMenu[0].text, "Open Bramlyne");
  EXPECT_STREQ(kTrayMenu[1].id, "quit");
  EXPECT_STREQ(kTrayMenu[1].text, "Quit");
  EXPECT_STREQ(kTrayTooltip, "Bramlyne");

  struct Case {
    const char* id;
    const char* windowOps;
    // Ids match exactly: a different case, a trailing space or an empty id neither touches the
    // window nor starts the quit flow.
    int quitFlows;
  } cases[] = {{"show", kReveal, 0}, {"quit", "", 1}, {"Quit", "", 0}, {"show ", "", 0}, {"", "", 0}};
  for (const auto& c : cases) {
    RecordingWindows w;
    int flows = 0;
    handleTrayMenuEvent(c.id, w, [&] { ++flows; });
    EXPECT_EQ(w.log.join('|').toStdString(), c.windowOps) << c.id;
    EXPECT_EQ(flows, c.quitFlows) << c.id;
  }
}

// Answers when told to, like a box the user has not answered yet.
class PendingDialog : public QuitDialog {
 public:
  std::vector<std::function<void(bool)>> open;
  void ask(std::function<void(bool)> done) override { open.push_back(std::move(done)); }
};

TEST(TrayQuit, CancelChangesNothingQuitEmitsThenStartsTheFallback) {
  PendingDialog dialog;
  QStringList log;
  auto start = [&] {
    trayQuitFlow(dialog, [&] { log << "quit-requested"; }, [&] { log << "fallback"; });
  };
  start();
  start();  // a second Quit before answering opens a second box
  ASSERT_EQ(dialog.open.size(), 2u);
  EXPECT_TRUE(log.isEmpty()) << "nothing happens before the answer";
  // The two boxes are independent: refusing the first leaves the second open, and its later yes
  // still quits.
  dialog.open[0](false);
  EXPECT_TRUE(log.isEmpty());
  dialog.open[1](true);
  EXPECT_EQ(log.join('|').toStdString(), "quit-requested|fallback");
  EXPECT_EQ(kQuitFallbackDelay, std::chrono::seconds(3)) << "the process ends 3 s after the page is told";
}

// A hidden window is queried once, then shown and focused, without the unminimize and not-top
// steps of a tray reveal. With no main window even the visibility query is skipped.
TEST(RevealWatchdog, ShowsAndFocusesOnlyAHiddenMainWindow) {
  struct Case {
    bool hasMain;
    bool visible;
    const char* ops;
  } cases[] = {{true, false, "visible?|show|focus"}, {true, true, "visible?"}, {false, false, ""}};
  for (const auto& c : cases) {
    RecordingWindows w;
    w.hasMain = c.hasMain;
    w.visible = c.visible;
    revealWatchdogCheck(w);
    EXPECT_EQ(w.log.join('|').toStdString(), c.ops);
  }
}

}  // namespace
