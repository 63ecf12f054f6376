#include "core/login_locks.h"

#include "host_fakes.h"

#include <gtest/gtest.h>

namespace bramlyne {
namespace {

using namespace test;

TEST(LoginLocks, LockNames) {
  struct Case {
    const char* username;
    const char* name;
  };
  for (const Case& c : std::vector<Case>{{"Alice", "alice"},
                                        {"alice", "alice"},
                                        {"a.l.i.c.e", "alice"},
                                        {"Ünal", "nal"},
                                        {"\u0130pek", "ipek"},      // capital I with dot: i + combining dot
                                        {"\u212Aate", "kate"},      // Kelvin sign
                                        {"Bob_the-2nd", "bob_the-2nd"},
                                        {"  x y  ", "xy"},
                                        {"../../etc/passwd", "etcpasswd"},
                                        {"!!!", ""},
                                        {"Иван", ""},
                                        {"", ""}})
    EXPECT_EQ(loginLockName(QString::fromUtf8(c.username)), QLatin1String(c.name)) << c.username;
}

struct LockRig {
  FakeFolders folders;
  FakeLockOpener opener;  // one opener for both: they stand for two processes on one machine
  SessionLock first{folders, opener};
  SessionLock second{folders, opener};
  static QString path(const char* name) {
    return QStringLiteral("/home/u/.config/com.bramlyne.native/session-locks/%1.lock").arg(QLatin1String(name));
  }
  bool held(const char* name) const { return opener.held.count(path(name)) != 0; }
};

TEST(LoginLocks, OneAccountPerProcess) {
  LockRig rig;
  auto got = rig.first.acquire(QStringLiteral("Alice"));
  EXPECT_TRUE(got.held);
  EXPECT_FALSE(got.error);
  EXPECT_TRUE(rig.held("alice"));
  EXPECT_EQ(rig.folders.made, QStringList{"/home/u/.config/com.bramlyne.native/session-locks"});

  // The other process cannot take it under any spelling; nor can this one take it again.
  EXPECT_FALSE(rig.second.acquire(QStringLiteral("a.l.i.c.e")).held);
  got = rig.first.acquire(QStringLiteral("alice"));
  EXPECT_FALSE(got.held);
  EXPECT_FALSE(got.error);
  EXPECT_TRUE(rig.first.holding());
  EXPECT_TRUE(rig.held("alice"));

  // Holding alice, taking bob frees alice at once.
  EXPECT_TRUE(rig.first.acquire(QStringLiteral("Bob")).held);
  EXPECT_FALSE(rig.held("alice"));
  EXPECT_TRUE(rig.second.acquire(QStringLiteral("alice")).held);

  // Holding bob and failing to take alice (held elsewhere) keeps bob.
  EXPECT_FALSE(rig.first.acquire(QStringLiteral("alice")).held);
  EXPECT_TRUE(rig.held("bob"));

  rig.first.release();
  EXPECT_FALSE(rig.held("bob"));
  EXPECT_FALSE(rig.first.holding());
  rig.first.release();  // nothing held: no effect
  EXPECT_TRUE(rig.first.acquire(QStringLiteral("bob")).held);
}

TEST(LoginLocks, Failures) {
  LockRig rig;
  ASSERT_TRUE(rig.first.acquire(QStringLiteral("alice")).held);
  const auto before = rig.opener.opened;

  auto got = rig.first.acquire(QStringLiteral("..."));
  EXPECT_EQ(got.error, QStringLiteral("Invalid username"));
  EXPECT_FALSE(got.held);

  rig.folders.failMakePath = QStringLiteral("Permission denied");
  got = rig.first.acquire(QStringLiteral("bob"));
  EXPECT_EQ(got.error, QStringLiteral("Permission denied"));

  rig.folders.failMakePath.clear();
  rig.folders.roaming.reset();
  got = rig.first.acquire(QStringLiteral("bob"));
  ASSERT_TRUE(got.error);
  EXPECT_FALSE(got.error->isEmpty());

  // None of these touched the lock held before.
  EXPECT_EQ(rig.opener.opened, before);
  EXPECT_TRUE(rig.held("alice"));
}

}  // namespace
}  // namespace bramlyne
