/*
 * Checks that a Windows build number stored as registry text is sorted into "legacy" or "modern".
 * The value must have a text type, decode from UTF-16 and parse as a number; whatever fails on the
 * way counts as modern, so legacy needs a readable number below 10240. The table runs the whole
 * path through a fake registry, and the last test calls the parser and the decoder directly.
 */
#include "core/perf_tier.h"

#include "host_fakes.h"

#include <gtest/gtest.h>

namespace bramlyne {
namespace {

constexpr std::uint32_t kSz = 1, kExpandSz = 2, kDword = 4, kMultiSz = 7;

// Writes the low byte first, as Windows stores text: "7" becomes 37 00. No closing NUL is added;
// cases that want one append it.
QByteArray utf16(const QString& s) {
  QByteArray out;
  for (const QChar c : s) {
    out.append(char(c.unicode() & 0xFF));
    out.append(char(c.unicode() >> 8));
  }
  return out;
}
RegistryValue text(const QString& s, std::uint32_t type = kSz) { return {type, utf16(s)}; }

TEST(PerfTier, BuildNumbers) {
  struct Case {
    const char* name;
    std::optional<RegistryValue> value;
    const char* tier;
  };
  const QChar nul(0);
  // Four characters give 8 bytes; the ninth is half a unit, which decoding must ignore.
  QByteArray odd = utf16(QStringLiteral("7601"));
  odd.append('\x37');
  // The list of two decodes to "7601", a line break and "1", which is no number, hence modern. The
  // DWORD bytes b1 1d are 0x1DB1, also 7601, but the type is not text. A single plus sign is
  // accepted, while spaces, a minus and non-ASCII digits are not.
  const std::vector<Case> cases = {
      {"7601", text(QStringLiteral("7601")), "legacy"},
      {"10240", text(QStringLiteral("10240")), "modern"},
      {"10239", text(QStringLiteral("10239")), "legacy"},
      {"22631", text(QStringLiteral("22631")), "modern"},
      {"0", text(QStringLiteral("0")), "legacy"},
      {"+9600", text(QStringLiteral("+9600")), "legacy"},
      {"++9600", text(QStringLiteral("++9600")), "modern"},
      {" 9600", text(QStringLiteral(" 9600")), "modern"},
      {"9600 ", text(QStringLiteral("9600 ")), "modern"},
      {"9600a", text(QStringLiteral("9600a")), "modern"},
      {"-9600", text(QStringLiteral("-9600")), "modern"},
      {"empty", text(QString()), "modern"},
      {"lone +", text(QStringLiteral("+")), "modern"},
      {"above 32 bits", text(QStringLiteral("4294967296")), "modern"},
      {"arabic-indic digits", text(QString::fromUtf8("٧٦٠١")), "modern"},
      {"two NULs at the end", text(QStringLiteral("9600") + nul + nul), "legacy"},
      {"expandable text", text(QStringLiteral("7601"), kExpandSz), "legacy"},
      {"text list", text(QStringLiteral("7601") + nul + nul, kMultiSz), "legacy"},
      {"text list of two", text(QStringLiteral("7601") + nul + QStringLiteral("1") + nul + nul, kMultiSz), "modern"},
      {"NUL inside text", text(QStringLiteral("76") + nul + QStringLiteral("01"), kSz), "modern"},
      {"odd last byte", RegistryValue{kSz, odd}, "legacy"},
      {"a DWORD", RegistryValue{kDword, QByteArray("\xb1\x1d\0\0", 4)}, "modern"},
      {"type above QWORD", RegistryValue{12, utf16(QStringLiteral("7601"))}, "modern"},
      {"no value", std::nullopt, "modern"},
  };
  for (const Case& c : cases) {
    test::FakeRegistry registry;
    registry.value = c.value;
    EXPECT_EQ(perfTier(&registry), QLatin1String(c.tier)) << c.name;
  }
  EXPECT_EQ(perfTier(nullptr), QStringLiteral("modern"));
}

TEST(PerfTier, ParseAndDecode) {
  // The largest 32-bit value is accepted; one more must be refused, not wrapped to 0.
  EXPECT_EQ(parseBuildNumber(u"4294967295"), 4294967295u);
  EXPECT_EQ(parseBuildNumber(u"+007"), 7u);
  EXPECT_FALSE(parseBuildNumber(u"4294967296"));
  EXPECT_FALSE(parseBuildNumber(u"99999999999999999999999"));
  // An unpaired surrogate decodes as U+FFFD; a pair stays a pair.
  const QByteArray lone("\x00\xd8\x31\x00", 4);
  // The bytes 00 D8 form the unit D800, a high surrogate, and the next unit is "1", so it has no
  // partner.
  EXPECT_EQ(decodeRegistryText({kSz, lone}), QString(QChar(0xFFFD)) + QLatin1Char('1'));
  const QByteArray pair("\x3d\xd8\x00\xde", 4);
  EXPECT_EQ(decodeRegistryText({kSz, pair}), QString::fromUtf8("\xF0\x9F\x98\x80"));
  // The NUL between entries becomes a line break, while the closing one leaves no trace.
  EXPECT_EQ(decodeRegistryText({kMultiSz, utf16(QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(0))}),
            QStringLiteral("a\nb"));
}

}  // namespace
}  // namespace bramlyne
