/*
 * Exercises the saved-password code against stores held in memory: the entry name made from a user
 * name, the size limits, the strict decoding of stored bytes and the zeroing of secrets. Fixture
 * puts a MemoryStore behind a CheckedCredentialStore, so a call has to pass the checks before it
 * shows up in the call list. The in-memory stores run their callbacks before returning, which is
 * why the tests can read the reply on the next line.
 */
#include "core/saved_passwords.h"

#include "core/dispatcher.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <map>

using namespace bramlyne;

namespace {

// An in-memory store that records which calls reached it.
class MemoryStore : public CredentialStore {
 public:
  // Both pointers are borrowed. The checker owns this store, so the test watches contents and
  // calls through objects it keeps itself.
  std::map<QString, QString>* items;
  QStringList* calls;
  MemoryStore(std::map<QString, QString>* i, QStringList* c) : items(i), calls(c) {}
  void read(const QString& u, ReplyFn done) override {
    *calls << "read " + u;
    auto it = items->find(u);
    // A user without an entry gets a success that carries no value, not a failure.
    done(it == items->end() ? Reply::success() : Reply::success(it->second));
  }
  void write(const QString& u, const QString& p, ReplyFn done) override {
    *calls << "write " + u;
    (*items)[u] = p;
    done(Reply::success());
  }
  void remove(const QString& u, ReplyFn done) override {
    *calls << "remove " + u;
    // Erasing a missing key does nothing, so removing an unknown user also succeeds.
    items->erase(u);
    done(Reply::success());
  }
};

struct Fixture {
  std::map<QString, QString> items;
  QStringList calls;
  // Declared after items and calls because it takes their addresses; members are destroyed in
  // reverse order, so the store goes first.
  CheckedCredentialStore store{std::make_unique<MemoryStore>(&items, &calls)};
  Reply last;
  ReplyFn keep() {
    // Captures this, so the Fixture must stay alive and in place until the reply has come. Each
    // reply overwrites the one before.
    return [this](Reply r) { last = std::move(r); };
  }
};

// The user name goes in untouched, with no trimming or case folding, and an empty one still yields
// an entry, whose target then starts with the dot.
TEST(SavedPasswords, TargetNameIsUserDotIdentifierExactlyAsGiven) {
  struct Case {
    const char* user;
    const char* target;
  } cases[] = {{"alice", "alice.com.bramlyne.native"},
               {"", ".com.bramlyne.native"},
               {" Alice ", " Alice .com.bramlyne.native"},
               {"Zoë", "Zoë.com.bramlyne.native"}};
  for (const auto& c : cases) {
    const auto entry = credentialEntry(QString::fromUtf8(c.user), nullptr);
    ASSERT_TRUE(entry) << c.user;
    EXPECT_EQ(entry->targetName(), QString::fromUtf8(c.target));
  }
}

TEST(SavedPasswords, UserNameLimitIs513BytesOfUtf8ForEveryCall) {
  struct Case {
    QString user;
    bool fits;
  } cases[] = {
      {QString(513, 'a'), true},
      {QString(514, 'a'), false},
      {QString(256, QChar(0x00E9)) + "a", true},   // 2 bytes each: 513
      {QString(257, QChar(0x00E9)), false},         // 514 bytes, 257 code units
      {QString(171, QChar(0x20AC)), true},          // 3 bytes each: 513
  };
  for (const auto& c : cases) {
    Fixture f;
    // Put in behind the checker's back, so that even a name over the limit has a password, and the
    // last check can show that neither write nor remove touched it.
    f.items[c.user] = "old";
    f.store.read(c.user, f.keep());
    EXPECT_EQ(f.last.ok, c.fits);
    f.store.write(c.user, "new", f.keep());
    EXPECT_EQ(f.last.ok, c.fits);
    f.store.remove(c.user, f.keep());
    EXPECT_EQ(f.last.ok, c.fits);
    if (!c.fits) {
      EXPECT_TRUE(f.calls.isEmpty()) << "nothing may reach the store";
      EXPECT_TRUE(f.last.error.contains("513")) << f.last.error.toStdString();
      EXPECT_EQ(f.items[c.user], "old");
    } else {
      // One call each for read, write and remove.
      EXPECT_EQ(f.calls.size(), 3);
    }
  }
}

// U+1F511 takes two UTF-16 units, so 640 of them make 1280 and fit, although they are 2560 bytes
// of UTF-8; one more "x" makes 1281.
TEST(SavedPasswords, PasswordLimitIs1280Utf16CodeUnits) {
  struct Case {
    QString password;
    bool fits;
  } cases[] = {
      {QString(), true},
      {QString(1280, 'x'), true},
      {QString(1281, 'x'), false},
      {QString::fromUcs4(std::u32string(640, U'\U0001F511').c_str(), 640), true},  // 1280 units
      {QString::fromUcs4(std::u32string(640, U'\U0001F511').c_str(), 640) + "x", false},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.items["alice"] = "earlier";
    f.store.write("alice", c.password, f.keep());
    EXPECT_EQ(f.last.ok, c.fits) << c.password.size();
    // An empty password is accepted and replaces the earlier one; a refused password leaves it as
    // it was.
    EXPECT_EQ(f.items["alice"], c.fits ? c.password : QString("earlier"));
    if (!c.fits) {
      EXPECT_TRUE(f.last.error.contains("1280"));
    }
  }
}

TEST(SavedPasswords, StoredBytesDecodeAsStrictUtf8) {
  struct Case {
    QByteArray bytes;
    const char* text;  // nullptr: the bad-encoding failure
  } cases[] = {
      {QByteArray(), ""},
      {QByteArray("hunter2"), "hunter2"},
      {QByteArray("\xf0\x9f\x94\x91k\xc3\xa9y"), "\U0001F511k\u00e9y"},
      {QByteArray("\xff\xfe"), nullptr},
      {QByteArray("ok\xc3"), nullptr},               // cut in the middle of a character
      {QByteArray("\xed\xa0\x80"), nullptr},        // an encoded lone surrogate
      {QByteArray("\xc0\xaf"), nullptr},             // an overlong form
  };
  for (const auto& c : cases) {
    const auto text = decodeSavedPassword(c.bytes);
    if (!c.text) {
      EXPECT_FALSE(text) << c.bytes.toHex().toStdString();
    } else {
      ASSERT_TRUE(text) << c.bytes.toHex().toStdString();
      // Zero bytes decode to an empty string that is not null; only the empty optional reports a
      // bad encoding.
      EXPECT_FALSE(text->isNull());
      EXPECT_EQ(*text, QString::fromUtf8(c.text));
    }
  }
}

TEST(SavedPasswords, WipeZeroesTheBufferItselfEverySharerIncluded) {
  // A store job's buffer and the copy handed out share one block: the block itself is zeroed,
  // not a detached copy of it.
  QByteArray job = QByteArray("secret-") + QByteArray::number(42);
  QByteArray handedOut = job;
  // constData() does not detach. A non-const data() would give job a block of its own, and the
  // shared one would go unobserved.
  const char* block = job.constData();
  const qsizetype size = job.size();
  wipe(handedOut);
  EXPECT_TRUE(handedOut.isEmpty());
  ASSERT_EQ(job.constData(), block) << "the job's buffer was replaced, not zeroed";
  EXPECT_EQ(job, QByteArray(size, '\0'));

  // Joined at run time to get a heap block; a bare QStringLiteral would be static data, which
  // wipe() leaves alone.
  QString text = QStringLiteral("hunter") + QString::number(2);
  QString other = text;
  const QChar* chars = text.constData();
  wipe(other);
  EXPECT_TRUE(other.isEmpty());
  ASSERT_EQ(text.constData(), chars);
  // chars is still valid here, since text keeps the block after other has let go of it.
  for (qsizetype i = 0; i < text.size(); ++i) EXPECT_EQ(chars[i].unicode(), 0) << i;

  // Static data is no copy of ours: left as it is, and no crash on read-only memory.
  QByteArray literal = QByteArrayLiteral("literal");
  QByteArray raw = QByteArray::fromRawData("raw", 3);
  wipe(literal);
  wipe(raw);
  EXPECT_TRUE(literal.isEmpty() && raw.isEmpty());
}

TEST(SavedPasswords, TheWritePathZeroesItsPasswordCopy) {
  // What the store is handed is read before write() returns, then zeroed in place.
  struct Peek : CredentialStore {
    QString held;  // shares the block, so the test can look at it afterwards
    QString copy;
    void read(const QString&, ReplyFn done) override { done(Reply::success()); }
    void write(const QString&, const QString& p, ReplyFn done) override {
      held = p;
      // A deep copy, unlike held: it keeps the text as it was during the call, while held shows
      // what became of the block.
      copy = QString(p.constData(), p.size());
      done(Reply::success());
    }
    void remove(const QString&, ReplyFn done) override { done(Reply::success()); }
  };
  Peek store;
  DispatcherServices services;
  services.credentials = &store;
  Dispatcher dispatcher(services);
  Reply last;
  dispatcher.call({QStringLiteral("main")}, QStringLiteral("save_saved_password"),
                  QByteArray(R"({"username":"alice","password":"p\u00e4ssword-1"})"), [&](Reply r) { last = r; });
  EXPECT_TRUE(last.ok);
  EXPECT_EQ(store.copy, QStringLiteral("pässword-1"));
  // Without this, an emptied held would let the loop below pass without looking at one character.
  ASSERT_EQ(store.held.size(), store.copy.size());
  for (qsizetype i = 0; i < store.held.size(); ++i) EXPECT_EQ(store.held.at(i).unicode(), 0) << i;
}

}  // namespace
