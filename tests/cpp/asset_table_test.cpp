/*
 * Checks that asset paths resolve to the right compressed entry and that entries unpack to the
 * right bytes. The first tests gather entries in a Fixture, which compresses them, sorts them and
 * wraps them in an AssetTable to be queried through lookup or resolve. A further test compares the
 * embedded table with the web build on disk, so that directory has to exist when the tests run.
 * The last ones check the app record made from the embedded table, and the version parser.
 */
#include "core/app_record.h"
#include "core/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <deque>
#include <string>
#include <vector>

using namespace bramlyne;

namespace {

// A small table built the way the generator builds the real one.
struct Fixture {
  // Entries hold raw pointers into these two deques. push_back on a deque leaves existing elements
  // where they are; in a vector, growth would move short strings and leave their c_str() pointers
  // dangling. The fixture has to outlive the tables made from it.
  std::deque<std::string> keys;
  std::deque<std::vector<uint8_t>> streams;
  std::vector<AssetEntry> entries;

  void add(const std::string& key, const std::string& plain) {
    // size goes in as the room available and comes back as the bytes written, hence the resize
    // before the stream is stored.
    size_t size = BrotliEncoderMaxCompressedSize(plain.size()) + 16;
    std::vector<uint8_t> out(size);
    EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, plain.size(),
                                      reinterpret_cast<const uint8_t*>(plain.data()), &size, out.data()));
    out.resize(size);
    keys.push_back(key);
    streams.push_back(std::move(out));
    // The pointers are taken from the stored copies, because key may be a temporary and out has
    // been moved from.
    entries.push_back({keys.back().c_str(), streams.back().data(), streams.back().size(), plain.size()});
  }
  // Takes the bytes as they are, with whatever unpacked length the caller claims, for streams that
  // have to fail.
  void addRaw(const std::string& key, std::vector<uint8_t> bytes, size_t plainSize) {
    keys.push_back(key);
    streams.push_back(std::move(bytes));
    entries.push_back({keys.back().c_str(), streams.back().data(), streams.back().size(), plainSize});
  }
  AssetTable table() {
    // Comparing through string_view matters: < on two const char* would compare addresses. Sorting
    // also reorders entries, so entries.back() is the last one added only until this call.
    std::sort(entries.begin(), entries.end(),
              [](const AssetEntry& a, const AssetEntry& b) { return std::string_view(a.key) < b.key; });
    return AssetTable(entries.data(), entries.size());
  }
};

}  // namespace

// For example, /docs/ drops its slash and ends at /docs/index.html, while /js/native.js// keeps
// one slash, matches no key and so gets the page.
TEST(AssetTable, ResolvesPathsAsTheShellServesThem) {
  Fixture f;
  f.add("/index.html", "INDEX");
  f.add("/toast.html", "TOAST");
  f.add("/docs/index.html", "DOCS");
  f.add("/js/native.js", "JS");
  f.add("/Case.css", "UPPER");
  AssetTable t = f.table();
  struct Case {
    const char* path;
    const char* key;  // nullptr: fails
  };
  const Case cases[] = {
      {"/index.html", "/index.html"},
      {"index.html", "/index.html"},
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/toast", "/toast.html"},
      {"/toast/", "/toast.html"},
      {"/toast.html/", "/toast.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/js/native.js", "/js/native.js"},
      {"/css/missing.css", "/index.html"},  // falls back to the page
      {"/case.css", "/index.html"},          // keys are case-sensitive
      {"/Case.css", "/Case.css"},
      {"/js/native.js//", "/index.html"},    // only one trailing "/" is dropped
  };
  for (const auto& c : cases) {
    const AssetEntry* e = t.lookup(QString::fromUtf8(c.path));
    ASSERT_NE(e, nullptr) << c.path;
    EXPECT_STREQ(e->key, c.key) << c.path;
  }
}

TEST(AssetTable, QueryIsNeverPartOfTheKey) {
  Fixture f;
  f.add("/index.html", "INDEX");
  f.add("/js/a.js", "A");
  AssetTable t = f.table();
  auto r = t.resolve(QUrl(QStringLiteral("bramlyne://app/index.html?popout=dm&code=abc")));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->key, QStringLiteral("/index.html"));
  EXPECT_EQ(r->body, QByteArray("INDEX"));
  r = t.resolve(QUrl(QStringLiteral("bramlyne://app/js/a.js?v=2#frag")));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, QByteArray("A"));
  EXPECT_EQ(r->contentType, QByteArray("text/javascript"));
}

// The fallback page is itself a table entry; without it there is nothing to fall back to, even for
// the empty path.
TEST(AssetTable, NoIndexMeansMissingPathsFail) {
  Fixture f;
  f.add("/js/a.js", "A");
  AssetTable t = f.table();
  EXPECT_FALSE(t.resolve(QStringLiteral("/nothing")));
  EXPECT_FALSE(t.resolve(QStringLiteral("")));
  EXPECT_TRUE(t.resolve(QStringLiteral("/js/a.js")));
}

TEST(AssetTable, CorruptStreamFailsThatRequestOnly) {
  Fixture f;
  f.add("/index.html", "INDEX");
  f.addRaw("/bad.js", {0x1b, 0xff, 0x00, 0x13, 0x37}, 100);
  f.add("/short.js", "12345");
  // The stream unpacks to 5 bytes while the entry now claims 9, so a clean decode alone must not
  // count as success. This edit has to come before table() sorts the entries.
  f.entries.back().plainSize = 9;  // stream shorter than recorded
  AssetTable t = f.table();
  EXPECT_FALSE(t.resolve(QStringLiteral("/bad.js")));
  EXPECT_FALSE(t.resolve(QStringLiteral("/short.js")));
  auto ok = t.resolve(QStringLiteral("/index.html"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->body, QByteArray("INDEX"));
}

TEST(AssetTable, EveryLookupGetsAFreshBuffer) {
  Fixture f;
  f.add("/index.html", "INDEX");
  AssetTable t = f.table();
  auto a = t.resolve(QStringLiteral("/"));
  ASSERT_TRUE(a);
  // Writing into the first answer must not show in the second, so bodies may not share a cached
  // buffer.
  a->body[0] = 'X';
  auto b = t.resolve(QStringLiteral("/"));
  EXPECT_EQ(b->body, QByteArray("INDEX"));
}

TEST(AssetTable, ContentTypePerKind) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"}, {"/js/native.js", "text/javascript"}, {"/css/style.css", "text/css"},
      {"/fonts/a.ttf", "font/ttf"}, {"/fonts/b.otf", "font/otf"},         {"/fonts/c.woff2", "font/woff2"},
      {"/images/logo.png", "image/png"}, {"/x.bin", "application/octet-stream"},
  };
  for (auto [key, type] : cases) EXPECT_EQ(AssetTable::contentType(key), QByteArray(type)) << key;
}

// The embedded table is exactly the web build: every file, every byte.
TEST(EmbeddedAssets, EveryStreamDecompressesToTheBuiltFile) {
  const AssetTable& t = embeddedAssetTable();
  const QString dist = QStringLiteral(BRAMLYNE_DIST_DIR);
  QStringList files;
  QDirIterator it(dist, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(dist).relativeFilePath(it.next());
  // An empty directory would let the loop below pass without checking a single file.
  ASSERT_FALSE(files.isEmpty());
  EXPECT_EQ(t.size(), std::size_t(files.size()));
  for (const QString& rel : files) {
    const QByteArray key = ("/" + rel).toUtf8();
    // find is used because lookup answers an unknown path with /index.html, which would hide a
    // file absent from the table.
    const AssetEntry* e = t.find(std::string_view(key.constData(), std::size_t(key.size())));
    ASSERT_NE(e, nullptr) << key.constData();
    QFile file(dist + "/" + rel);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto plain = AssetTable::decompress(*e);
    ASSERT_TRUE(plain) << key.constData();
    EXPECT_EQ(*plain, file.readAll()) << key.constData();
  }
  // Strictly ascending keys mean sorted and free of duplicates; together with the equal count
  // above, the table holds no key beyond the files.
  for (std::size_t i = 1; i < t.size(); ++i) EXPECT_LT(std::string_view(t.at(i - 1).key), t.at(i).key);
}

TEST(AppRecord, ValuesAndVersion) {
  const AssetTable& t = embeddedAssetTable();
  AppContext ctx = generateAppContext(t);
  EXPECT_EQ(ctx.productName, QStringLiteral("Bramlyne Native"));
  EXPECT_EQ(ctx.version, QStringLiteral("4.3.4"));
  EXPECT_EQ(ctx.identifier, QStringLiteral("com.bramlyne.native"));
  EXPECT_EQ(ctx.semver.major, 4);
  EXPECT_EQ(ctx.semver.minor, 3);
  EXPECT_EQ(ctx.semver.patch, 4);
  EXPECT_TRUE(ctx.semver.pre.isEmpty());
  ASSERT_EQ(ctx.windows.size(), 1u);
  const WindowConfig* main = ctx.window(QStringLiteral("main"));
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->url, QStringLiteral("index.html"));
  EXPECT_EQ(main->title, QStringLiteral("Bramlyne"));
  EXPECT_EQ(std::make_pair(main->width, main->height), std::make_pair(384, 488));
  EXPECT_EQ(std::make_pair(main->minWidth, main->minHeight), std::make_pair(320, 400));
  EXPECT_FALSE(main->resizable);
  EXPECT_FALSE(main->maximizable);
  EXPECT_FALSE(main->visible);
  EXPECT_FALSE(main->decorations);
  EXPECT_TRUE(main->transparent);
  EXPECT_TRUE(main->center);
  EXPECT_EQ(main->theme, QStringLiteral("dark"));
  EXPECT_FALSE(main->backgroundThrottling);
  // Window labels are case-sensitive.
  EXPECT_EQ(ctx.window(QStringLiteral("Main")), nullptr);
}

TEST(AppRecord, SemVerParse) {
  // Three numeric parts are required, without leading zeros or a "v"; pre-release and build
  // suffixes are accepted.
  const std::pair<const char*, bool> cases[] = {
      {"4.3.4", true}, {"0.0.0", true}, {"1.2.3-rc.1+b5", true}, {"4.3", false},
      {"04.3.4", false}, {"4.3.4.0", false}, {"", false}, {"v4.3.4", false},
  };
  for (auto [text, ok] : cases) EXPECT_EQ(parseSemVer(text).has_value(), ok) << text;
}
