/*
 * Checks how a process claims the lowest free numbered lock file, and which data folder that
 * number gives it. The fakes stand in for the disk: one supplies the base folders and records
 * folder creation, the other treats a set of paths as locked. A slot keeps its path busy for as
 * long as its lock object lives, so the tests declare the opener before the slots and it is
 * destroyed after them.
 */
#include "core/instance_slot.h"

#include <gtest/gtest.h>

#include <set>

using namespace bramlyne;

namespace {

class FakeFolders : public KnownFolders {
 public:
  std::optional<QString> roaming = QStringLiteral("/home/u/.config");
  std::optional<QString> local = QStringLiteral("/home/u/.local/share");
  bool canMake = true;
  // Mutable because makePath is const. Failed attempts are recorded too, since the push comes
  // before the result.
  mutable std::vector<QString> made;
  std::optional<QString> roamingAppData() const override { return roaming; }
  std::optional<QString> localAppData() const override { return local; }
  bool makePath(const QString& p, QString*) const override {
    made.push_back(p);
    return canMake;
  }
};

// Holds a set of paths the way other processes would.
class FakeOpener : public LockOpener {
 public:
  std::set<QString> busy;
  std::vector<QString> tried;
  struct Handle : LockHandle {
    FakeOpener* o;
    QString p;
    Handle(FakeOpener* o, QString p) : o(o), p(std::move(p)) {}
    // Destroying the handle is what frees the path. It reaches the opener through a raw pointer,
    // so the opener must outlive it.
    ~Handle() override { o->busy.erase(p); }
  };
  std::unique_ptr<LockHandle> openExclusive(const QString& path, QString*) override {
    // Recorded before the busy check, so refused files count as tried.
    tried.push_back(path);
    if (busy.count(path)) return nullptr;
    busy.insert(path);
    return std::make_unique<Handle>(this, path);
  }
};

// Ends in a slash so that slotFile can append a name; makePath is expected to get the folder
// without it.
const QString kLocks = QStringLiteral("/home/u/.config/com.bramlyne.native/instance-locks/");
QString slotFile(int n) { return kLocks + QStringLiteral("slot-%1.lock").arg(n); }

}  // namespace

TEST(InstanceSlot, TakesTheFirstFreeSlotInOrder) {
  struct Case {
    std::set<int> held;
    int expected;
  };
  // With {0, 2} held, file 0 is refused and file 1 opens, so the hold on 2 does not matter. With
  // all eight held the result is 8, the one case without a lock.
  const Case cases[] = {
      {{}, 0}, {{0}, 1}, {{0, 1}, 2}, {{1}, 0}, {{0, 2}, 1}, {{0, 1, 2, 3, 4, 5, 6}, 7}, {{0, 1, 2, 3, 4, 5, 6, 7}, 8},
  };
  for (const auto& c : cases) {
    FakeFolders folders;
    FakeOpener opener;
    // Inserted without a handle, so these paths stay busy for the whole case.
    for (int n : c.held) opener.busy.insert(slotFile(n));
    InstanceSlot slot = takeInstanceSlot(folders, opener);
    EXPECT_EQ(slot.number, c.expected);
    EXPECT_EQ(slot.lock != nullptr, c.expected != kSharedSlot);
    ASSERT_FALSE(folders.made.empty());
    EXPECT_EQ(folders.made.front(), QStringLiteral("/home/u/.config/com.bramlyne.native/instance-locks"));
  }
}

TEST(InstanceSlot, TriesEveryFileBeforeGivingUp) {
  FakeFolders folders;
  FakeOpener opener;
  for (int n = 0; n < 8; ++n) opener.busy.insert(slotFile(n));
  EXPECT_EQ(takeInstanceSlot(folders, opener).number, 8);
  // Stops the test here on a wrong size, because the loop below indexes the vector.
  ASSERT_EQ(opener.tried.size(), 8u);
  for (int n = 0; n < 8; ++n) EXPECT_EQ(opener.tried[std::size_t(n)], slotFile(n));
}

TEST(InstanceSlot, SharedSlotWhenTheFolderIsUnusable) {
  {
    FakeFolders folders;
    folders.roaming.reset();
    FakeOpener opener;
    EXPECT_EQ(takeInstanceSlot(folders, opener).number, 8);
    EXPECT_TRUE(opener.tried.empty());
  }
  {
    FakeFolders folders;
    folders.canMake = false;
    FakeOpener opener;
    EXPECT_EQ(takeInstanceSlot(folders, opener).number, 8);
    EXPECT_TRUE(opener.tried.empty());
  }
}

TEST(InstanceSlot, ReleasedSlotIsTakenAgain) {
  FakeFolders folders;
  FakeOpener opener;
  InstanceSlot a = takeInstanceSlot(folders, opener);
  InstanceSlot b = takeInstanceSlot(folders, opener);
  InstanceSlot c = takeInstanceSlot(folders, opener);
  EXPECT_EQ(a.number, 0);
  EXPECT_EQ(b.number, 1);
  EXPECT_EQ(c.number, 2);
  // Slots 0 and 2 are still held by a and c, so the next caller must fill the gap at 1 instead of
  // moving on to 3.
  b.lock.reset();  // instance 1 ends
  EXPECT_EQ(takeInstanceSlot(folders, opener).number, 1);
}

TEST(InstanceSlot, OneDataFolderPerProcessSlot) {
  FakeFolders folders;
  EXPECT_EQ(processDataFolder(0, folders), QStringLiteral("/home/u/.local/share/com.bramlyne.native"));
  for (int n = 1; n < kSlotCount; ++n)
    EXPECT_EQ(processDataFolder(n, folders),
              QStringLiteral("/home/u/.local/share/com.bramlyne.native/secondary-session-%1").arg(n));
  // The shared slot and any number outside the slots: memory only, never a shared folder.
  for (int n : {kSharedSlot, -1, 9}) EXPECT_EQ(processDataFolder(n, folders), std::nullopt) << n;
  // Without a local base folder even valid slot numbers get no data folder.
  folders.local.reset();
  for (int n : {0, 3}) EXPECT_EQ(processDataFolder(n, folders), std::nullopt) << n;
}
