/*
 * Sorts the system into "legacy" or "modern" by its build number. perfTier reads the registry
 * value, decodes its bytes to text and parses that as a number; a failure at any step ends in
 * "modern".
 */
#include "core/perf_tier.h"

namespace bramlyne {

namespace {
constexpr std::uint32_t kText = 1, kExpandText = 2, kTextList = 7;
}

std::optional<QString> decodeRegistryText(const RegistryValue& value) {
  if (value.type != kText && value.type != kExpandText && value.type != kTextList) return std::nullopt;
  const qsizetype units = value.data.size() / 2;
  QString text;
  text.reserve(units);
  const auto unit = [&](qsizetype i) {
    // Low byte first: 0x31 0x00 gives the character "1". The quint8 casts stop a negative char
    // from spreading its sign bits.
    return char16_t(quint8(value.data[2 * i]) | (quint8(value.data[2 * i + 1]) << 8));
  };
  for (qsizetype i = 0; i < units; ++i) {
    const char16_t u = unit(i);
    if (QChar::isHighSurrogate(u) && i + 1 < units && QChar::isLowSurrogate(unit(i + 1))) {
      text.append(QChar(u));
      text.append(QChar(unit(++i)));
    } else if (QChar::isSurrogate(u)) {
      text.append(QChar(QChar::ReplacementCharacter));
    } else {
      text.append(QChar(u));
    }
  }
  while (text.endsWith(QChar(0))) text.chop(1);
  // Runs after the trailing NULs are gone, so only separators between entries become line feeds.
  if (value.type == kTextList) text.replace(QChar(0), QLatin1Char('\n'));
  return text;
}

std::optional<std::uint32_t> parseBuildNumber(QStringView text) {
  if (text.startsWith(QLatin1Char('+'))) text = text.mid(1);
  if (text.isEmpty()) return std::nullopt;
  std::uint64_t n = 0;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    n = n * 10 + std::uint64_t(c.unicode() - u'0');
    // Checked after each digit, so n stays small enough that the next multiplication cannot
    // overflow 64 bits.
    if (n > 0xFFFFFFFFull) return std::nullopt;
  }
  return std::uint32_t(n);
}

QString perfTier(const PerfRegistry* registry) {
  const QString modern = QStringLiteral("modern");
  if (!registry) return modern;
  const auto value = registry->currentBuildNumber();
  if (!value) return modern;
  const auto text = decodeRegistryText(*value);
  if (!text) return modern;
  const auto build = parseBuildNumber(*text);
  // "9600" gives "legacy"; "10240" itself is already "modern".
  return build && *build < kFirstModernBuild ? QStringLiteral("legacy") : modern;
}

}  // namespace bramlyne
