/*
 * Runs the update download from URL check to installer start over in-memory fakes, so no network,
 * disk, clock or process exit is involved. A test calls run on a Rig, which hands the transport
 * handlers to the fake, and then plays the server by calling head, chunk, and end or failed in
 * turn. The results are read back from the fakes' logs, the progress events, the failure texts and
 * the exit codes. Helper rules for file names, percentages and version order are tested directly,
 * as is the limit on how many downloads or saves run at once.
 */
#include "core/update_download.h"
#include "core/image_save.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <limits>
#include <vector>

using namespace bramlyne;

namespace {

struct FakeHttp : UpdateTransport {
  QStringList requested;
  Handlers h;
  bool cancelled = false;
  void get(const QString& url, Handlers handlers) override {
    requested.append(url);
    // Nothing is delivered from here; the test keeps the handlers and decides when each one runs.
    h = std::move(handlers);
  }
  void cancel() override { cancelled = true; }
};

struct FakeTarget : InstallerTarget {
  // Writes and key queries are not logged, so an expected log holds just create, finish, verify,
  // discard and start entries.
  QStringList log;
  QByteArray bytes;
  // An empty optional means success; setting a text makes that step fail with it.
  std::optional<QString> createError, writeError, startError;
  bool signatureOk = true;
  bool hasKey = true;
  // Newer than the 4.3.4 the Rig passes to the download, so a test that leaves it alone gets past
  // the version check.
  QString signedVersion = QStringLiteral("4.4.0");
  bool exists = false;  // a file (or its folder) is on disk
  std::optional<QString> create(const QString& name) override {
    log.append(QStringLiteral("create:") + name);
    exists = true;  // the folder comes first, even when the file then fails
    return createError;
  }
  std::optional<QString> write(const QByteArray& b) override {
    if (writeError) return writeError;
    // The size is tested before the append, so a first chunk of 1 MiB is kept whole and later ones
    // are dropped.
    if (bytes.size() < 4096) bytes += b;  // enough to compare; big bodies are only counted
    return std::nullopt;
  }
  std::optional<QString> finish() override {
    log.append(QStringLiteral("finish"));
    return std::nullopt;
  }
  bool canVerify() const override { return hasKey; }
  std::optional<QString> verifiedVersion() override {
    log.append(QStringLiteral("verify"));
    if (!signatureOk) return std::nullopt;
    return signedVersion;
  }
  void discard() override {
    log.append(QStringLiteral("discard"));
    exists = false;
    bytes.clear();
  }
  std::optional<QString> start(const QStringList& args) override {
    // Logged before the result is returned, so a failed start still counts as an attempt.
    log.append(QStringLiteral("start:") + args.join(QLatin1Char(' ')));
    return startError;
  }
};

// Ignores the requested delay; a stall happens when the test calls fire. After stop there is no
// callback left, so fire does nothing.
struct FakeTimer : StallTimer {
  std::function<void()> expired;
  int restarts = 0;
  void restart(std::chrono::milliseconds, std::function<void()> fn) override {
    ++restarts;
    expired = std::move(fn);
  }
  void stop() override { expired = nullptr; }
  void fire() {
    // Runs a copy because the callback may call stop or restart, which would replace the stored
    // function while it is executing.
    auto fn = expired;
    if (fn) fn();
  }
};

// Returns to the caller instead of ending the process, so a test can check both the code and how
// often an exit was asked for.
struct FakeExit : ProcessControl {
  std::vector<int> codes;
  void quit(int code) override { codes.push_back(code); }
};

struct Rig {
  FakeHttp http;
  FakeTarget target;
  FakeTimer timer;
  FakeExit process;
  std::vector<QJsonObject> events;
  std::vector<QString> failures;
  // Must stay the last member: it is built from references to the fakes above, and reverse
  // destruction order removes it before them.
  UpdateDownload dl{http,
                    target,
                    timer,
                    process,
                    [this](const QJsonValue& v) { events.push_back(v.toObject()); },
                    QStringLiteral("4.3.4")};
  void run(const QString& url) {
    dl.run(url, [this](QString e) { failures.push_back(std::move(e)); });
  }
};

}  // namespace

// The scheme must be lower-case https at the very start, so upper case and a leading space are
// refused too. Each refusal is answered once, without a request.
TEST(UpdateDownload, OnlyHttpsUrlsAreRequested) {
  for (const char* url : {"http://example.test/a.exe", "HTTPS://example.test/a.exe", "ftp://example.test/a",
                          "", " https://example.test/a", "file:///tmp/a"}) {
    Rig r;
    r.run(QString::fromUtf8(url));
    EXPECT_TRUE(r.http.requested.isEmpty()) << url;
    ASSERT_EQ(r.failures.size(), 1u) << url;
    EXPECT_EQ(r.failures[0], QStringLiteral("Invalid update URL"));
  }
}

// The name is the last path segment once query and fragment are cut off, so a slash inside the
// query does not count: setup.exe?token=a/b.exe#frag gives setup.exe. An empty segment, a dot
// name, a character such as a colon, backslash or asterisk, or a missing path gives the fixed
// fallback name. Percent escapes stay as written.
TEST(UpdateDownload, FileNameRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://h.test/dl/Bramlyne-4.4.0.exe", "Bramlyne-4.4.0.exe"},
      {"https://h.test/dl/setup.exe?token=a/b.exe#frag", "setup.exe"},
      {"https://h.test/dl/", "Bramlyne_Update.exe"},
      {"https://h.test/dl/?x=1", "Bramlyne_Update.exe"},
      {"https://h.test", "Bramlyne_Update.exe"},
      {"https://h.test?x=y.exe", "Bramlyne_Update.exe"},
      {"https://h.test/a/.", "Bramlyne_Update.exe"},
      {"https://h.test/a/..", "Bramlyne_Update.exe"},
      {"https://h.test/a/b:c.exe", "Bramlyne_Update.exe"},
      {"https://h.test/a/b\\c.exe", "Bramlyne_Update.exe"},
      {"https://h.test/a/b*c", "Bramlyne_Update.exe"},
      {"https://h.test/a/my%20setup.exe", "my%20setup.exe"},
  };
  for (const auto& [url, name] : cases) EXPECT_EQ(installerFileName(QString::fromUtf8(url)), QString::fromUtf8(name)) << url;
  // An overlong name is replaced by the fallback as a whole, not shortened.
  EXPECT_EQ(installerFileName(QStringLiteral("https://h.test/") + QString(300, QLatin1Char('a'))),
            QStringLiteral("Bramlyne_Update.exe"));
}

TEST(UpdateDownload, StatusTextsAndPercent) {
  EXPECT_EQ(downloadFailedText(404), QStringLiteral("Download failed (404 Not Found)"));
  EXPECT_EQ(downloadFailedText(500), QStringLiteral("Download failed (500 Internal Server Error)"));
  EXPECT_EQ(downloadFailedText(599), QStringLiteral("Download failed (599 <unknown status code>)"));
  // A total of zero stands for an unknown length, and -1 tells the page that there is no
  // percentage.
  EXPECT_EQ(progressPercent(0, 0), -1);
  EXPECT_EQ(progressPercent(12345, 0), -1);
  EXPECT_EQ(progressPercent(1, 3), 33);
  EXPECT_EQ(progressPercent(2, 3), 66);  // truncated, not rounded
  EXPECT_EQ(progressPercent(300, 100), 300);  // not capped
  // The result saturates at the largest signed value instead of wrapping.
  EXPECT_EQ(progressPercent(std::numeric_limits<std::uint64_t>::max(), 1), std::numeric_limits<std::int64_t>::max());
}

TEST(UpdateDownload, StreamsChunksWithProgressThenVerifiesStartsAndExits) {
  Rig r;
  r.run(QStringLiteral("https://h.test/files/Setup.exe?v=2"));
  ASSERT_EQ(r.http.requested, QStringList{QStringLiteral("https://h.test/files/Setup.exe?v=2")});
  r.http.h.head(200, 10);
  r.http.h.chunk("abcd");
  r.http.h.chunk("efghij");
  r.http.h.end();
  EXPECT_EQ(r.target.bytes, QByteArray("abcdefghij"));
  ASSERT_EQ(r.events.size(), 2u);
  // QJsonObject keeps its keys sorted, so the compact text is stable. 4 of 10 bytes gives 40
  // percent.
  EXPECT_EQ(QJsonDocument(r.events[0]).toJson(QJsonDocument::Compact), R"({"downloaded":4,"percent":40,"total":10})");
  EXPECT_EQ(r.events[1].value("percent").toInteger(), 100);
  // The order matters: the file is finished before its signature is checked, and the installer
  // starts only after that check.
  EXPECT_EQ(r.target.log, (QStringList{QStringLiteral("create:Setup.exe"), QStringLiteral("finish"), QStringLiteral("verify"),
                                       QStringLiteral("start:/P /UPDATE /R")}));
  EXPECT_TRUE(r.failures.empty());
  EXPECT_EQ(r.process.codes, std::vector<int>{0});
}

TEST(UpdateDownload, UnknownLengthReportsTotalZeroAndPercentMinusOne) {
  Rig r;
  r.run(QStringLiteral("https://h.test/x/"));
  r.http.h.head(200, std::nullopt);
  r.http.h.chunk(QByteArray(3000, 'x'));
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0].value("total").toInteger(), 0);
  EXPECT_EQ(r.events[0].value("downloaded").toInteger(), 3000);
  EXPECT_EQ(r.events[0].value("percent").toInteger(), -1);
  // The URL ends in a slash, so the fallback name is used. QStringList::value gives an empty
  // string when the log is empty, where indexing would be out of range.
  EXPECT_EQ(r.target.log.value(0), QStringLiteral("create:Bramlyne_Update.exe"));
}

// Each row breaks the run at a different stage, from before the response head up to the installer
// start, and expects one failure text and no exit.
TEST(UpdateDownload, FailuresAnswerOnceAndNeverStart) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> act;
    QString error;
  };
  const std::vector<Case> cases = {
      {"404", [](Rig& r) { r.http.h.head(404, 9); }, QStringLiteral("Download failed (404 Not Found)")},
      {"network", [](Rig& r) { r.http.h.failed(QStringLiteral("Connection refused")); }, QStringLiteral("Connection refused")},
      {"create", [](Rig& r) { r.target.createError = QStringLiteral("No space left on device"); r.http.h.head(200, 1); },
       QStringLiteral("No space left on device")},
      {"write", [](Rig& r) { r.target.writeError = QStringLiteral("Disk quota exceeded"); r.http.h.head(200, 1); r.http.h.chunk("a"); },
       QStringLiteral("Disk quota exceeded")},
      {"body", [](Rig& r) { r.http.h.head(200, 4); r.http.h.chunk("ab"); r.http.h.failed(QStringLiteral("Remote host closed")); },
       QStringLiteral("Remote host closed")},
      {"unsigned", [](Rig& r) { r.target.signatureOk = false; r.http.h.head(200, 1); r.http.h.chunk("a"); r.http.h.end(); },
       unverifiedInstallerText()},
      {"start", [](Rig& r) { r.target.startError = QStringLiteral("Permission denied"); r.http.h.head(200, 1); r.http.h.chunk("a"); r.http.h.end(); },
       QStringLiteral("Permission denied")},
      {"stall before head", [](Rig& r) { r.timer.fire(); }, stalledDownloadText()},
      {"stall mid body", [](Rig& r) { r.http.h.head(200, 9); r.http.h.chunk("a"); r.timer.fire(); }, stalledDownloadText()},
  };
  for (const auto& c : cases) {
    Rig r;
    r.run(QStringLiteral("https://h.test/a.exe"));
    c.act(r);
    // Late events after a failure change nothing.
    if (r.http.h.chunk) r.http.h.chunk("late");
    // A handler may be unset by now, and calling an empty std::function would throw.
    if (r.http.h.end) r.http.h.end();
    if (r.http.h.failed) r.http.h.failed(QStringLiteral("again"));
    ASSERT_EQ(r.failures.size(), 1u) << c.what;
    EXPECT_EQ(r.failures[0], c.error) << c.what;
    EXPECT_TRUE(r.process.codes.empty()) << c.what;
    // Only the row whose start itself fails may have tried to start the installer.
    EXPECT_EQ(r.target.log.filter(QStringLiteral("start:")).size(), c.error == QStringLiteral("Permission denied") ? 1 : 0)
        << c.what;
    // Nothing is left behind: whatever was created is removed again.
    EXPECT_FALSE(r.target.exists) << c.what;
    // One discard for each create, so a run that fails before creating a file, such as the 404,
    // must not discard either. A failed create still needs one, because its folder may remain.
    EXPECT_EQ(r.target.log.count(QStringLiteral("discard")), r.target.log.filter(QStringLiteral("create:")).size())
        << c.what;
  }
}

TEST(UpdateDownload, SizeCapIsTheAnnouncedLengthAndOneGibibyte) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> act;
    QString error;
  };
  // Widened before the shift so that the sums and comparisons with it are done in 64 bits.
  constexpr std::uint64_t GiB = std::uint64_t(1) << 30;
  const std::vector<Case> cases = {
      {"announced over 1 GiB", [&](Rig& r) { r.http.h.head(200, GiB + 1); }, announcedTooLargeText(GiB + 1)},
      {"longer than announced",
       [](Rig& r) {
         // 3 bytes fit into the announced 4; the next 2 make 5 and end the run.
         r.http.h.head(200, 4);
         r.http.h.chunk("abc");
         r.http.h.chunk("de");
       },
       bodyTooLargeText(4, true)},
      {"no length, past 1 GiB",
       [&](Rig& r) {
         r.http.h.head(200, std::nullopt);
         const QByteArray mib(1 << 20, 'x');
         // 1024 chunks of 1 MiB come to exactly 1 GiB, which is still allowed; the single byte
         // after the loop goes over. The loop ends early if the run has already failed.
         for (int i = 0; i < 1024 && r.failures.empty(); ++i) r.http.h.chunk(mib);
         r.http.h.chunk("x");
       },
       bodyTooLargeText(GiB, false)},
  };
  for (const auto& c : cases) {
    Rig r;
    r.run(QStringLiteral("https://h.test/a.exe"));
    c.act(r);
    ASSERT_EQ(r.failures.size(), 1u) << c.what;
    EXPECT_EQ(r.failures[0], c.error) << c.what;
    // Going over the cap also cancels the transfer, so the rest of the body is not fetched.
    EXPECT_TRUE(r.http.cancelled) << c.what;
    EXPECT_FALSE(r.target.exists) << c.what;
    EXPECT_TRUE(r.process.codes.empty()) << c.what;
  }
  EXPECT_EQ(bodyTooLargeText(GiB, false), QStringLiteral("The update is too large: more than the limit of 1 GiB"));
  // Exactly the announced length, and exactly 1 GiB without one, still pass.
  Rig exact;
  exact.run(QStringLiteral("https://h.test/a.exe"));
  exact.http.h.head(200, 4);
  exact.http.h.chunk("abcd");
  exact.http.h.end();
  EXPECT_TRUE(exact.failures.empty());
  EXPECT_EQ(exact.process.codes, std::vector<int>{0});
}

TEST(UpdateDownload, OnlyANewerSignedVersionStarts) {
  struct Case {
    const char* version;
    bool starts;
  };
  for (const Case& c : std::vector<Case>{{"4.4.0", true},
                                         {"4.3.10", true},
                                         {"5", true},
                                         {"4.3.4.1", true},
                                         {"4.3.4", false},
                                         {"4.3.4.0", false},
                                         {"4.3", false},
                                         {"4.3.3", false},
                                         {"1.0.0", false},
                                         {"x", false}}) {
    Rig r;
    r.target.signedVersion = QLatin1String(c.version);
    r.run(QStringLiteral("https://h.test/a.exe"));
    r.http.h.head(200, 1);
    r.http.h.chunk("a");
    r.http.h.end();
    EXPECT_EQ(r.process.codes.size(), c.starts ? 1u : 0u) << c.version;
    if (!c.starts) {
      ASSERT_EQ(r.failures.size(), 1u) << c.version;
      EXPECT_EQ(r.failures[0], notNewerText(QLatin1String(c.version), QStringLiteral("4.3.4")));
      // The version is known only after the file is complete, so refusing it must also remove the
      // file.
      EXPECT_FALSE(r.target.exists) << c.version;
      EXPECT_TRUE(r.target.log.filter(QStringLiteral("start:")).isEmpty()) << c.version;
    }
  }
  EXPECT_EQ(compareVersions(QStringLiteral("4.3.10"), QStringLiteral("4.3.4")), 1);
  EXPECT_EQ(compareVersions(QStringLiteral("4.3"), QStringLiteral("4.3.0")), 0);
  EXPECT_EQ(compareVersions(QString(), QStringLiteral("0")), 0);
  EXPECT_EQ(compareVersions(QStringLiteral("4.3.4"), QStringLiteral("4.3.4b")), 0);  // digits only
  // The first part is too large for 64 bits and must still compare as greater, not wrap to a small
  // number.
  EXPECT_EQ(compareVersions(QStringLiteral("99999999999999999999.0"), QStringLiteral("1")), 1);
}

// Without a key no installer could be verified, so the run fails before any request or file.
TEST(UpdateDownload, ABuildWithoutAKeyRequestsNothing) {
  Rig r;
  r.target.hasKey = false;
  r.run(QStringLiteral("https://h.test/a.exe"));
  EXPECT_TRUE(r.http.requested.isEmpty());
  EXPECT_EQ(r.failures, std::vector<QString>{QStringLiteral("This build cannot install updates.")});
  EXPECT_TRUE(r.target.log.isEmpty());
  // The URL is still checked first.
  Rig bad;
  bad.target.hasKey = false;
  bad.run(QStringLiteral("http://h.test/a.exe"));
  EXPECT_EQ(bad.failures, std::vector<QString>{QStringLiteral("Invalid update URL")});
}

TEST(UpdateDownload, EveryChunkRestartsTheStallLimit) {
  Rig r;
  r.run(QStringLiteral("https://h.test/a.exe"));
  r.http.h.head(200, std::nullopt);
  // Taken after the head, so restarts made while starting the run are left out and the difference
  // counts chunks alone.
  const int before = r.timer.restarts;
  for (int i = 0; i < 5; ++i) r.http.h.chunk("x");
  EXPECT_EQ(r.timer.restarts, before + 5);
  r.http.h.end();
  EXPECT_FALSE(r.timer.expired);  // stopped once the body ended
  EXPECT_EQ(r.process.codes, std::vector<int>{0});
}

namespace bramlyne {
namespace {

// One update download at a time; four image saves. A place comes back when its run's last
// token goes, also after the limit itself is gone.
TEST(FlightLimit, OneDownloadAtATimeAndFourSaves) {
  FlightLimit single(1);
  std::shared_ptr<void> first = single.begin();
  ASSERT_TRUE(first);
  // A refused begin returns an empty token and takes no place, so running still reports 1 after
  // two refusals.
  EXPECT_FALSE(single.begin());
  EXPECT_FALSE(single.begin());
  EXPECT_EQ(single.running(), 1);
  std::shared_ptr<void> copy = first;  // the run's callback holds a copy
  // Dropping one of two copies frees nothing; the place returns with the last one.
  first.reset();
  EXPECT_FALSE(single.begin());
  copy.reset();
  EXPECT_EQ(single.running(), 0);
  std::shared_ptr<void> again = single.begin();
  EXPECT_TRUE(again);

  FlightLimit four(kMaxImageSavesAtOnce);
  std::vector<std::shared_ptr<void>> saves;
  for (int i = 0; i < 4; ++i) saves.push_back(four.begin());
  for (const auto& s : saves) EXPECT_TRUE(s);
  EXPECT_FALSE(four.begin());
  // Any token can give its place back, whatever the order in which they were handed out. The token
  // from the next begin is a temporary and is released at the end of that statement.
  saves.erase(saves.begin() + 2);
  EXPECT_TRUE(four.begin());

  std::shared_ptr<void> outliving;
  {
    FlightLimit gone(1);
    outliving = gone.begin();
  }
  outliving.reset();  // no use of the limit after it went
  EXPECT_EQ(alreadyDownloadingText(), QStringLiteral("An update is already downloading"));
}

}  // namespace
}  // namespace bramlyne
