/*
 * Parses strict version text and assembles the record the host starts from. generateAppContext
 * copies the compiled-in names, parses the version, adds the one window and keeps a pointer to the
 * caller's asset table, which must outlive the record. A version that does not parse throws, so no
 * half-filled record is returned.
 */
#include "core/app_record.h"

#include "core/permissions.h"

#include <QRegularExpression>
#include <stdexcept>

namespace bramlyne {

std::optional<SemVer> parseSemVer(std::string_view text) {
  // Leading zeros are refused in the three numbers, so 1.2.3 matches and 01.2.3 does not. Being
  // static, the pattern is compiled once.
  static const QRegularExpression re(
      QStringLiteral("^(0|[1-9]\\d*)\\.(0|[1-9]\\d*)\\.(0|[1-9]\\d*)"
                     "(?:-((?:0|[1-9]\\d*|\\d*[A-Za-z-][0-9A-Za-z-]*)(?:\\.(?:0|[1-9]\\d*|\\d*[A-Za-z-][0-9A-Za-z-]*))*))?"
                     "(?:\\+([0-9A-Za-z-]+(?:\\.[0-9A-Za-z-]+)*))?$"));
  const auto m = re.match(QString::fromUtf8(text.data(), qsizetype(text.size())));
  if (!m.hasMatch()) return std::nullopt;
  bool ok1 = false, ok2 = false, ok3 = false;
  SemVer v{m.captured(1).toInt(&ok1), m.captured(2).toInt(&ok2), m.captured(3).toInt(&ok3), m.captured(4), m.captured(5)};
  // The pattern sets no limit on digits, so 99999999999.0.0 matches but overflows int and is
  // refused here.
  if (!ok1 || !ok2 || !ok3) return std::nullopt;
  return v;
}

// The result points into the windows vector, so growing that vector can leave it dangling.
const WindowConfig* AppContext::window(const QString& label) const {
  for (const auto& w : windows)
    if (w.label == label) return &w;
  return nullptr;
}

WindowConfig mainWindowConfig() {
  WindowConfig w;
  w.label = QStringLiteral("main");
  w.url = QStringLiteral("index.html");
  w.title = QStringLiteral("Bramlyne");
  w.width = 384;
  w.height = 488;
  w.minWidth = 320;
  w.minHeight = 400;
  w.resizable = false;
  w.maximizable = false;
  w.center = true;
  w.visible = false;
  w.decorations = false;
  w.transparent = true;
  w.theme = QStringLiteral("dark");
  w.backgroundThrottling = false;
  return w;
}

AppContext generateAppContext(const AssetTable& assets) {
  AppContext ctx;
  ctx.productName = QString::fromUtf8(kProductName.data(), qsizetype(kProductName.size()));
  ctx.version = QString::fromUtf8(kVersion.data(), qsizetype(kVersion.size()));
  auto v = parseSemVer(kVersion);
  if (!v) throw std::runtime_error("invalid package version: " + std::string(kVersion));
  ctx.semver = *v;
  ctx.identifier = QString::fromUtf8(kIdentifier.data(), qsizetype(kIdentifier.size()));
  ctx.windows.push_back(mainWindowConfig());
  ctx.assets = &assets;
  // The permission tables' window patterns are compiled with the record; a faulty table
  // stops the start here.
  (void)PermissionTables::builtIn();
  return ctx;
}

}  // namespace bramlyne
