/*
 * Checks the set of pinned windows and the policy handleWindowEvent applies to it: losing focus
 * settles whether that window stays on top, and gaining focus raises the other pinned windows
 * again. A rig joins a fake window host, which logs on-top changes as label:top or label:notop, to
 * a PinnedWindows whose snapshot gives the pinned labels. Tests pin through the rig, feed in
 * events and compare the log with the expected order. Pinning writes to the same log, so tests
 * interested only in an event's effect clear it first.
 */
#include "core/pinned_windows.h"

#include "host_fakes.h"

#include <gtest/gtest.h>

namespace bramlyne {
namespace {

using namespace test;
using Kind = WindowEvent::Kind;

struct PinRig {
  FakeWindows windows;
  PinnedWindows pinned;
  PinRig() {
    // A label outside this list counts as closed: gone-9, pinned in one of the focus cases, is
    // passed over when the pinned windows are raised.
    for (const char* l : {"dmcall-1", "cam-2", "music-3", "room-4"}) windows.open.insert(QLatin1String(l));
  }
  void pin(const char* l, bool on = true) { pinned.setPinned(windows, QLatin1String(l), on); }
  void focus(const char* l, bool gained) { handleWindowEvent(&pinned, windows, QLatin1String(l), {Kind::Focused, gained}); }
};

TEST(PinnedWindows, PinAndUnpin) {
  PinRig rig;
  rig.pin("dmcall-1");
  rig.pin("dmcall-1");
  // The second pin repeats the host call but adds no second label.
  EXPECT_EQ(rig.pinned.snapshot(), std::vector<QString>{QStringLiteral("dmcall-1")});
  rig.pin("cam-2", false);  // not pinned: still set not on top
  EXPECT_EQ(rig.windows.log, QStringList({"dmcall-1:top", "dmcall-1:top", "cam-2:notop"}));
  rig.pin("dmcall-1", false);
  EXPECT_TRUE(rig.pinned.snapshot().empty());
  EXPECT_TRUE(rig.windows.onTop.empty());
}

TEST(PinnedWindows, FocusPolicy) {
  struct Case {
    const char* name;
    std::vector<const char*> pinned;
    const char* window;
    bool gained;
    QStringList ops;  // in order; other pinned windows are visited in the set's order
  };
  // Raising shows in the log as a pair, notop then top, for a window that is already on top. The
  // window that got the focus gets no such pair, only a plain top if it is pinned.
  const std::vector<Case> cases = {
      {"pinned loses focus: set on top again", {"dmcall-1"}, "dmcall-1", false, {"dmcall-1:top"}},
      {"unpinned loses focus: not on top", {"dmcall-1"}, "room-4", false, {"room-4:notop"}},
      {"nothing pinned, loss", {}, "main", false, {"main:notop"}},
      {"nothing pinned, gain changes nothing", {}, "main", true, {}},
      {"gain re-raises every other pinned window",
       {"dmcall-1", "cam-2"},
       "room-4",
       true,
       {"cam-2:notop", "cam-2:top", "dmcall-1:notop", "dmcall-1:top"}},
      {"a pinned window gaining focus is set on top, never toggled",
       {"dmcall-1", "cam-2"},
       "cam-2",
       true,
       {"cam-2:top", "dmcall-1:notop", "dmcall-1:top"}},
      {"closed pinned windows are skipped", {"dmcall-1", "gone-9"}, "main", true, {"dmcall-1:notop", "dmcall-1:top"}},
  };
  for (const Case& c : cases) {
    PinRig rig;
    for (const char* l : c.pinned) rig.pinned.setPinned(rig.windows, QLatin1String(l), true);
    rig.windows.log.clear();
    rig.focus(c.window, c.gained);
    EXPECT_EQ(rig.windows.log, c.ops) << c.name;
  }
}

TEST(PinnedWindows, UnpinnedWindowLosesAnOnTopSetElsewhere) {
  PinRig rig;
  // Goes straight to the host, so the pinned set knows nothing of room-4 and the focus loss has to
  // clear the flag.
  rig.windows.setAlwaysOnTop(QStringLiteral("room-4"), true);  // the page kept it on top for a while
  rig.focus("room-4", false);
  EXPECT_FALSE(rig.windows.onTop.count(QStringLiteral("room-4")));
}

TEST(PinnedWindows, DestroyedWindowsAreForgotten) {
  PinRig rig;
  rig.pin("cam-2");
  rig.windows.log.clear();
  handleWindowEvent(&rig.pinned, rig.windows, QStringLiteral("cam-2"), {Kind::Destroyed});
  EXPECT_TRUE(rig.pinned.snapshot().empty());
  EXPECT_TRUE(rig.windows.log.isEmpty());
  // A new window under the same label starts unpinned.
  rig.focus("cam-2", false);
  EXPECT_EQ(rig.windows.log, QStringList{"cam-2:notop"});
  // Other events and a missing state change nothing.
  rig.windows.log.clear();
  handleWindowEvent(&rig.pinned, rig.windows, QStringLiteral("cam-2"), {Kind::Other});
  handleWindowEvent(nullptr, rig.windows, QStringLiteral("cam-2"), {Kind::Focused, true});
  EXPECT_TRUE(rig.windows.log.isEmpty());
}

}  // namespace
}  // namespace bramlyne
