/*
 * Exercises saving an image from a URL: first the rules for URLs, types, file names and the
 * download folder, then whole downloads. A download test builds a Rig, starts a save with run()
 * and plays the server by calling the handlers that FakeHttp stored: connected, head, chunk, then
 * end or failed. The save in turn uses the fake folder, file, timer and reveal, whose fields
 * choose the outcome and record the steps. Replies are collected in a list, so both a missing
 * answer and a second one show up.
 */
#include "core/image_save.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QSet>
#include <vector>

using namespace bramlyne;

namespace {

struct FakeHttp : UpdateTransport {
  QStringList requested;
  // Filled by get(), so a test may call these only after run() has accepted the URL.
  Handlers h;
  QMap<QByteArray, QByteArray> headers;
  bool cancelled = false;
  void get(const QString& url, Handlers handlers) override {
    requested.append(url);
    h = std::move(handlers);
  }
  // Only sets the flag. The handlers stay in place, so a test can still send late events after a
  // cancel.
  void cancel() override { cancelled = true; }
  QByteArray header(const QByteArray& name) const override { return headers.value(name); }
};

struct FakeFolder : ImageFolder {
  std::optional<QString> error;
  // Counts the calls, so a test can show that a save which never got an answer did not touch the
  // folder.
  int prepared = 0;
  std::optional<QString> prepare(QString* e) override {
    ++prepared;
    // The error text is written only on failure, together with the nullopt that signals it.
    if (error) {
      *e = *error;
      return std::nullopt;
    }
    return QStringLiteral("/home/u/Downloads");
  }
};

// A folder and one open file in memory. `created` is set by create() and cleared by discard(), so
// an empty value after a failure means no file is left.
struct FakeFile : ImageFile {
  QSet<QString> onDisk;     // names already in the folder
  QSet<QString> appearing;  // names taken by someone else between the search and the create
  std::optional<QString> createError, writeError;
  QString created;  // the file this save made, while it exists
  QByteArray bytes;
  QStringList log;
  bool exists(const QString&, const QString& name) override { return onDisk.contains(name); }
  Created create(const QString&, const QString& name, QString* error) override {
    log.append(QStringLiteral("create:") + name);
    if (appearing.contains(name)) {
      // The name now counts as present, so the next search passes over it and moves to a higher
      // number instead of trying the same name again.
      onDisk.insert(name);
      return Created::Taken;
    }
    if (createError) {
      *error = *createError;
      return Created::Failed;
    }
    created = name;
    return Created::Yes;
  }
  std::optional<QString> write(const QByteArray& b) override {
    // A failing write stores none of the bytes.
    if (writeError) return writeError;
    bytes += b;
    return std::nullopt;
  }
  std::optional<QString> finish() override {
    log.append(QStringLiteral("finish"));
    return std::nullopt;
  }
  void discard() override {
    log.append(QStringLiteral("discard:") + created);
    created.clear();
    bytes.clear();
  }
};

struct FakeReveal : FileReveal {
  QStringList shown;
  void reveal(const QString& path) override { shown.append(path); }
};

struct FakeTimer : StallTimer {
  std::function<void()> expired;
  // Never cleared by restart() or stop(), so it shows the whole sequence of waits.
  std::vector<std::chrono::milliseconds> intervals;
  void restart(std::chrono::milliseconds interval, std::function<void()> fn) override {
    intervals.push_back(interval);
    expired = std::move(fn);
  }
  // Dropping the callback makes a later fire() do nothing, as with a timer that was stopped in
  // time.
  void stop() override { expired = nullptr; }
  void fire() {
    // The callback may stop or restart this timer, which replaces `expired`. Running a copy keeps
    // the function alive until it returns.
    auto fn = expired;
    if (fn) fn();
  }
};

// One save with its fakes. The fakes are declared before `save` because members are built in order
// and destroyed in reverse, so they exist for as long as it does.
struct Rig {
  FakeHttp http;
  FakeFolder folder;
  FakeFile file;
  FakeReveal reveal;
  FakeTimer timer;
  ImageSave save{http, folder, file, reveal, timer};
  // A list rather than a single value, so that a second reply is noticed.
  std::vector<Reply> replies;
  void run(const QString& url) {
    save.run(url, [this](Reply r) { replies.push_back(std::move(r)); });
  }
  // Head, body and end of a good answer.
  void answer(const QByteArray& type, const QByteArray& body) {
    // A null type leaves the header out altogether, which differs from sending an empty one.
    if (!type.isNull()) http.headers["Content-Type"] = type;
    // The announced length equals the body, so the length check at the end passes.
    http.h.head(200, std::uint64_t(body.size()));
    http.h.chunk(body);
    http.h.end();
  }
  // Empty unless there was exactly one reply and it succeeded, so a duplicate answer also fails a
  // comparison with a path.
  QString path() const { return replies.size() == 1 && replies[0].ok ? replies[0].value.toString() : QString(); }
  // Gives "-" unless there was exactly one reply and it failed, so a success or a missing reply
  // cannot pass for a failure with an empty text.
  QString error() const { return replies.size() == 1 && !replies[0].ok ? replies[0].error : QStringLiteral("-"); }
};

}  // namespace

// The prefix is matched exactly: capitals, a leading space or a single slash after the scheme are
// all refused.
TEST(ImageSave, OnlyLowerCaseHttpAndHttpsUrlsAreRequested) {
  const std::pair<const char*, bool> cases[] = {
      {"https://h.test/a.png", true},
      {"http://h.test/a.png", true},
      {"Http://h.test/a.png", false},
      {"HTTPS://h.test/a.png", false},
      {"ftp://h.test/a.png", false},
      {" https://h.test/a.png", false},
      {"", false},
      {"data:image/png;base64,AA", false},
      {"blob:bramlyne://app/x", false},
      {"https:/h.test/a.png", false},
  };
  for (const auto& [url, accepted] : cases) {
    Rig r;
    r.run(QString::fromUtf8(url));
    // A refused URL must be answered within run() and must not reach the transport.
    EXPECT_EQ(r.http.requested.size(), accepted ? 1 : 0) << url;
    if (!accepted) {
      EXPECT_EQ(r.error(), QStringLiteral("Unsupported image URL")) << url;
    }
  }
}

// Parameters after ";" are dropped, spaces and tabs around the type are trimmed, and the rest must
// match in lower case: "  image/jpeg\t;q=1" gives jpg. A control or non-ASCII byte anywhere, even
// in a parameter, gives no extension; a tab is the exception.
TEST(ImageSave, ExtensionByContentType) {
  const std::pair<QByteArray, const char*> cases[] = {
      {"image/png", "png"},
      {"image/gif", "gif"},
      {"image/bmp", "bmp"},
      {"image/jpeg", "jpg"},
      {"image/webp", "webp"},
      {"image/svg+xml", "svg"},
      {"image/png; charset=binary", "png"},
      {"  image/jpeg\t;q=1", "jpg"},
      {"\timage/gif ", "gif"},
      {"IMAGE/PNG", ""},
      {"Image/Png", ""},
      {"image/jpg", ""},
      {"image/x-icon", ""},
      {"image/pngx", ""},
      {"", ""},
      {QByteArray("image/png\x01", 10), ""},
      {QByteArray("image/png\r\n", 11), ""},
      {"image/png \x7f", ""},
      {"image/png; name=\xc3\xa9", ""},
  };
  // The type is percent-encoded in the message because some cases hold control bytes.
  for (const auto& [type, ext] : cases)
    EXPECT_EQ(imageExtensionForType(type), QString::fromLatin1(ext)) << type.toPercentEncoding().constData();
}

// The query and fragment go first, then the last segment is taken, unusual characters are dropped
// and outer dots trimmed. Percent escapes are not decoded: "%41b(c)d.png" loses "%", "(" and ")"
// and becomes "41bcd.png".
TEST(ImageSave, FileNameRule) {
  struct Case {
    const char* url;
    const char* ext;
    // A null name means the URL must be refused, which happens when its extension is not an
    // image's and the type supplies none.
    const char* name;
  };
  const Case cases[] = {
      {"https://h.test/a/b/dog?size=2#top", "gif", "dog.gif"},
      {"https://h.test/cat?x=1", "png", "cat.png"},
      {"https://h.test/%41b(c)d.png", "png", "41bcd.png"},
      {"https://h.test/my photo (1).jpeg", "jpg", "my photo 1.jpeg"},
      {"https://h.test/my%20photo.jpeg", "jpg", "my20photo.jpeg"},
      {"https://h.test/photos/", "webp", "image.webp"},
      {"https://h.test/photos/", "", "image"},
      {"https://example.com", "png", "example.com.png"},
      {"https://example.com?a=b/c.png", "png", "example.com.png"},
      {"https://example.com", "", nullptr},
      // Only an image's extension stays; any other gets the type's, or no name at all.
      {"https://h.test/invoice.pdf.desktop", "png", "invoice.pdf.desktop.png"},
      {"https://h.test/invoice.pdf.desktop", "", nullptr},
      {"https://h.test/run.sh?x.png", "gif", "run.sh.gif"},
      {"https://h.test/a.exe", "", nullptr},
      {"https://h.test/cat.jpg", "gif", "cat.jpg"},
      {"https://h.test/cat.PNG", "", "cat.PNG"},
      {"https://h.test/cat.JpEg", "webp", "cat.JpEg"},
      {"https://h.test/v1.2", "bmp", "v1.2.bmp"},
      {"https://h.test/a.svg", "", "a.svg"},
      {"https://h.test/a.jpg.", "", "a.jpg"},
      {"https://h.test/..hidden..", "", "hidden"},
      {"https://h.test/..hidden..", "png", "hidden.png"},
      {"https://h.test/....", "png", "image.png"},
      {"https://h.test/...", "", "image"},
      {"https://h.test/ . a b . ", "", " a b "},
      {"https://h.test/. x", "png", " x.png"},
      {"https://h.test/x. png", "png", "x. png.png"},
      {"https://h.test/../../../", "png", "image.png"},
      {"https://h.test/a/..%2F..%2Fetc%2Fpasswd", "", nullptr},
      {"https://h.test/a/..%2F..%2Fetc%2Fpasswd", "png", "2F..2Fetc2Fpasswd.png"},
      {"https://h.test/\xc3\xa9t\xc3\xa9.png", "png", "t.png"},
      {"https://h.test/\xe7\x8c\xab", "png", "image.png"},
      {"https://h.test/a#b/c", "png", "a.png"},
      {"https://h.test/a\\b", "png", "ab.png"},
      {"https://h.test/x:y*z|w", "", "xyzw"},
  };
  for (const auto& c : cases) {
    const auto name = imageFileName(QString::fromUtf8(c.url), QString::fromLatin1(c.ext));
    if (!c.name) {
      EXPECT_FALSE(name) << c.url << " " << c.ext << ": " << name.value_or(QString()).toStdString();
      continue;
    }
    EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.url << " " << c.ext;
  }
}

// Here the input is a suggested name, not a URL, and CSV is allowed besides images. Only the part
// after the last "/" counts and a backslash is dropped, so "a/b\c.csv" becomes "bc.csv". The last
// extension decides, which refuses "table.csv.desktop", while a name without one passes.
TEST(ImageSave, PageDownloadsAreImagesOrCsvTables) {
  const struct {
    const char* suggested;
    const char* name;  // nullptr: refused
  } cases[] = {
      {"trivia-template.csv", "trivia-template.csv"},
      {"Scores.CSV", "Scores.CSV"},
      {"cat.png", "cat.png"},
      {"photo", "photo"},
      {"../../.bashrc.csv", "bashrc.csv"},
      {"a/b\\c.csv", "bc.csv"},
      {".csv", "csv"},
      {"table.csv.desktop", nullptr},
      {"run.sh", nullptr},
      {"notes.txt", nullptr},
  };
  for (const auto& c : cases) {
    const auto name = pageDownloadFileName(QString::fromUtf8(c.suggested));
    if (!c.name) {
      EXPECT_FALSE(name) << c.suggested << ": " << name.value_or(QString()).toStdString();
      continue;
    }
    EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.suggested;
  }
  // The input has 5004 characters. The cut must come out of the stem, or the result would lose the
  // ".csv" that made it acceptable.
  const QString longCsv = *pageDownloadFileName(QString(5000, QLatin1Char('t')) + QStringLiteral(".csv"));
  EXPECT_EQ(longCsv.size(), kMaxImageNameLength);
  EXPECT_TRUE(longCsv.endsWith(QLatin1String("t.csv")));
}

// The cap covers the whole name including the extension, whether that comes from the type or from
// the URL.
TEST(ImageSave, LongNamesStayShortAndKeepTheirExtension) {
  const QString longUrl = QStringLiteral("https://h.test/") + QString(5000, QLatin1Char('a'));
  const QString plain = *imageFileName(longUrl, QStringLiteral("png"));
  EXPECT_EQ(plain.size(), kMaxImageNameLength);
  EXPECT_TRUE(plain.endsWith(QLatin1String("a.png")));
  // No type is given, so the URL's own ".jpeg" has to survive the cut.
  const QString dotted = *imageFileName(longUrl + QStringLiteral(".jpeg"), QString());
  EXPECT_EQ(dotted.size(), kMaxImageNameLength);
  EXPECT_TRUE(dotted.endsWith(QLatin1String("a.jpeg")));
  // Numbering a capped name still fits a file name.
  EXPECT_LT(numberedImageName(plain, 123456).toUtf8().size(), 255);
}

// The number goes before the last dot, so "a.tar.gz" with 2 becomes "a.tar (2).gz". Without a dot
// it goes at the end, and 0 leaves the name as it is.
TEST(ImageSave, NumberedNames) {
  EXPECT_EQ(numberedImageName(QStringLiteral("dog.gif"), 0), QStringLiteral("dog.gif"));
  EXPECT_EQ(numberedImageName(QStringLiteral("dog.gif"), 1), QStringLiteral("dog (1).gif"));
  EXPECT_EQ(numberedImageName(QStringLiteral("a.tar.gz"), 2), QStringLiteral("a.tar (2).gz"));
  EXPECT_EQ(numberedImageName(QStringLiteral("image"), 3), QStringLiteral("image (3)"));
  EXPECT_EQ(numberedImageName(QStringLiteral("example.com"), 1), QStringLiteral("example (1).com"));
}

// The value must be quoted and absolute once $HOME is replaced, and an escaped quote is unescaped.
// Of two assignments the last counts. $HOME itself is not accepted as the folder, so "$HOME/"
// gives nullopt just as a missing entry does.
TEST(ImageSave, DownloadFolderFromUserDirs) {
  const QString home = QStringLiteral("/home/u");
  const std::pair<const char*, std::optional<QString>> cases[] = {
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n",
       QStringLiteral("/home/u/Downloads")},
      {"XDG_DOWNLOAD_DIR=\"/srv/dl\"", QStringLiteral("/srv/dl")},
      {"  XDG_DOWNLOAD_DIR=\"$HOME/Mes \\\"T\\\"\"  ", QStringLiteral("/home/u/Mes \"T\"")},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"relative/dl\"", std::nullopt},
      {"XDG_DOWNLOAD_DIR=$HOME/Downloads", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"/a\"\nXDG_DOWNLOAD_DIR=\"/b\"", QStringLiteral("/b")},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(downloadDirFromUserDirs(text, home), expected) << text;
}

TEST(ImageSave, SavesTheBodyUnderAFreeNameAndRevealsIt) {
  Rig r;
  // The URL and type lead to "dog.gif", which is taken, so the save has to settle on "dog
  // (1).gif".
  r.file.onDisk = {QStringLiteral("dog.gif")};
  r.run(QStringLiteral("https://h.test/pets/dog?size=2#top"));
  ASSERT_EQ(r.http.requested, QStringList{QStringLiteral("https://h.test/pets/dog?size=2#top")});
  r.http.h.connected();
  r.http.headers["Content-Type"] = "image/gif";
  // No length is announced, so the end is accepted after however many bytes arrived, here 4 + 2 =
  // 6.
  r.http.h.head(200, std::nullopt);
  r.http.h.chunk("GIF8");
  r.http.h.chunk("9a");
  // Success may be reported only after the end, when the file is complete.
  EXPECT_TRUE(r.replies.empty());
  r.http.h.end();
  EXPECT_EQ(r.path(), QStringLiteral("/home/u/Downloads/dog (1).gif"));
  EXPECT_EQ(r.file.bytes, QByteArray("GIF89a"));
  EXPECT_EQ(r.reveal.shown, QStringList{r.path()});
  // The taken name was skipped by the search, so only one create was tried.
  EXPECT_EQ(r.file.log, (QStringList{QStringLiteral("create:dog (1).gif"), QStringLiteral("finish")}));
}

// A search alone cannot reserve a name. It skips "cat.png" and finds "cat (1).png" free, but
// create() reports it taken; the same happens with 2, and 3 succeeds.
TEST(ImageSave, ANameTakenBetweenSearchAndCreateTakesTheNextNumber) {
  Rig r;
  r.file.onDisk = {QStringLiteral("cat.png")};
  r.file.appearing = {QStringLiteral("cat (1).png"), QStringLiteral("cat (2).png")};
  r.run(QStringLiteral("http://h.test/cat"));
  r.answer("image/png", "png!");
  EXPECT_EQ(r.path(), QStringLiteral("/home/u/Downloads/cat (3).png"));
  EXPECT_EQ(r.file.log, (QStringList{QStringLiteral("create:cat (1).png"), QStringLiteral("create:cat (2).png"),
                                     QStringLiteral("create:cat (3).png"), QStringLiteral("finish")}));
}

// The connection gets one limit, and each sign of progress starts the stall limit afresh. A long
// download may therefore take any time as long as data keeps coming.
TEST(ImageSave, TimersBoundTheConnectionAndEachWaitForData) {
  Rig r;
  r.run(QStringLiteral("https://h.test/a.png"));
  ASSERT_EQ(r.timer.intervals, std::vector<std::chrono::milliseconds>{kImageConnectTimeout});
  r.http.h.connected();
  r.http.h.head(200, std::nullopt);
  r.http.h.chunk("a");
  // One wait for the request, then one each for connected, head and chunk.
  EXPECT_EQ(r.timer.intervals, (std::vector<std::chrono::milliseconds>{kImageConnectTimeout, kImageStallTimeout,
                                                                       kImageStallTimeout, kImageStallTimeout}));
  EXPECT_EQ(kImageConnectTimeout, std::chrono::milliseconds(30'000));
  EXPECT_EQ(kImageStallTimeout, std::chrono::milliseconds(60'000));

  Rig never;
  never.run(QStringLiteral("https://h.test/a.png"));
  // Fires before connected, so the connection limit is the one that expires.
  never.timer.fire();
  EXPECT_TRUE(never.http.cancelled);
  EXPECT_EQ(never.error(), imageConnectTimeoutText());
  // The folder is not prepared until the server has answered.
  EXPECT_EQ(never.folder.prepared, 0);
}

// Each case breaks a download at a different step. It must give exactly one reply with the
// expected text, remove a file already made and reveal nothing.
TEST(ImageSave, FailuresAnswerOnceAndLeaveNoFile) {
  // Some cases capture this by reference, so it has to live as long as the table does.
  const std::uint64_t cap = kMaxImageBytes;
  struct Case {
    const char* name;
    std::function<void(Rig&)> act;
    QString error;
    bool created;  // a file existed before the failure
  };
  const Case cases[] = {
      {"404", [](Rig& r) { r.http.h.head(404, 9); }, QStringLiteral("Download failed (404 Not Found)"), false},
      {"unregistered status", [](Rig& r) { r.http.h.head(599, std::nullopt); },
       QStringLiteral("Download failed (599 <unknown status code>)"), false},
      {"request error", [](Rig& r) { r.http.h.failed(QStringLiteral("Host h.test not found")); },
       QStringLiteral("Host h.test not found"), false},
      {"announced too large", [&](Rig& r) { r.http.h.head(200, cap + 1); }, imageTooLargeText(cap + 1), false},
      {"folder",
       [](Rig& r) {
         // Set before the head, because the head is what makes the save prepare the folder and
         // create the file.
         r.folder.error = QStringLiteral("Permission denied");
         r.http.h.head(200, 1);
       },
       QStringLiteral("Permission denied"), false},
      {"create",
       [](Rig& r) {
         r.file.createError = QStringLiteral("Read-only file system");
         r.http.h.head(200, 1);
       },
       QStringLiteral("Read-only file system"), false},
      {"write",
       [](Rig& r) {
         r.file.writeError = QStringLiteral("No space left on device");
         // The length matches the two bytes sent, so the write error is the only thing that can go
         // wrong.
         r.http.h.head(200, 2);
         r.http.h.chunk("ab");
       },
       QStringLiteral("No space left on device"), true},
      {"cut off",
       [](Rig& r) {
         r.http.h.head(200, 4);
         r.http.h.chunk("ab");
         r.http.h.failed(QStringLiteral("Remote host closed"));
       },
       QStringLiteral("Remote host closed"), true},
      {"ended short",
       [](Rig& r) {
         r.http.h.head(200, 4);
         r.http.h.chunk("ab");
         // An orderly end is still a failure when 4 bytes were announced and 2 arrived.
         r.http.h.end();
       },
       QStringLiteral("The server ended the image after 2 of 4 bytes"), true},
      {"stall",
       [](Rig& r) {
         r.http.h.connected();
         r.http.h.head(200, std::nullopt);
         r.http.h.chunk("ab");
         r.timer.fire();
       },
       stalledDownloadText(), true},
      {"over the cap",
       [&](Rig& r) {
         r.http.h.head(200, std::nullopt);
         const QByteArray mib(1 << 20, 'x');
         // Sends at most 101 MiB in pieces of 1 MiB and stops at the first reply, so the case
         // relies on the cap being below 101 MiB. With no length announced, only the running total
         // can reveal the excess.
         for (int i = 0; i < 101 && r.replies.empty(); ++i) r.http.h.chunk(mib);
       },
       imageTooLargeText(std::nullopt), true},
      {"more than announced",
       [](Rig& r) {
         r.http.h.head(200, 2);
         // Three bytes against two announced: the excess is caught at the chunk, without waiting
         // for the end.
         r.http.h.chunk("abc");
       },
       QStringLiteral("The server sent more than the 2 bytes it announced"), true},
      {"closed without head", [](Rig& r) { r.http.h.end(); },
       QStringLiteral("The server closed the connection without an answer"), false},
  };
  for (const auto& c : cases) {
    Rig r;
    r.run(QStringLiteral("https://h.test/a.png"));
    c.act(r);
    EXPECT_EQ(r.error(), c.error) << c.name;
    EXPECT_TRUE(r.file.created.isEmpty()) << c.name;
    // The log tells a removed file from one that was never made: a discard must appear exactly in
    // the cases that got as far as creating it.
    EXPECT_EQ(r.file.log.contains(QStringLiteral("discard:a.png")), c.created) << c.name;
    EXPECT_TRUE(r.reveal.shown.isEmpty()) << c.name;
    // Late events after a failure change nothing.
    if (r.http.h.chunk) r.http.h.chunk("late");
    if (r.http.h.end) r.http.h.end();
    // If the save had left its timer running, this would bring a second reply.
    r.timer.fire();
    EXPECT_EQ(r.replies.size(), 1u) << c.name;
  }
}

TEST(ImageSave, ExactCapAndMissingTypeStillSave) {
  Rig r;
  r.run(QStringLiteral("https://h.test/raw"));
  // With neither a type nor an extension in the URL, the name stays "raw".
  r.answer(QByteArray(), "bytes");
  EXPECT_EQ(r.path(), QStringLiteral("/home/u/Downloads/raw"));

  Rig exact;
  exact.run(QStringLiteral("https://h.test/big.png"));
  // A length equal to the cap is accepted, while the failure table has one byte more refused at
  // the head.
  exact.http.h.head(200, kMaxImageBytes);
  exact.http.h.chunk(QByteArray(1 << 20, 'x'));
  // Only 1 MiB has arrived and no end was sent, so the save is still waiting; a reply here could
  // only be a refusal.
  EXPECT_TRUE(exact.replies.empty());
}
