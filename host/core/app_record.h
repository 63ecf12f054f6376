#pragma once
// The built-in application record: everything the host starts from, fixed at build time.
#include <QString>
#include <optional>
#include <string_view>
#include <vector>

namespace bramlyne {

class AssetTable;

inline constexpr std::string_view kProductName = "Bramlyne Native";
inline constexpr std::string_view kVersion = "4.3.4";
inline constexpr std::string_view kIdentifier = "com.bramlyne.native";
inline constexpr std::string_view kDefaultServerUrl = BRAMLYNE_DEFAULT_SERVER_URL;

// Process-wide web engine switches, set in the environment before any web view exists.
inline constexpr std::string_view kBrowserArgumentsVariable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
inline constexpr std::string_view kBrowserArguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    "--autoplay-policy=no-user-gesture-required";

// The private origin every app page is served from.
inline constexpr std::string_view kAppScheme = "bramlyne";
inline constexpr std::string_view kAppHost = "app";
inline constexpr std::string_view kAppOrigin = "bramlyne://app";

struct SemVer {
  int major = 0, minor = 0, patch = 0;
  QString pre, build;
};
// Strict semantic-version parse ("4.3.4", "1.0.0-rc.1+b5"); nullopt when it does not parse.
std::optional<SemVer> parseSemVer(std::string_view text);

struct WindowConfig {
  QString label;
  QString url;  // page path inside the private origin
  QString title;
  int width = 0, height = 0;
  int minWidth = 0, minHeight = 0;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool center = false;
  bool visible = true;
  bool decorations = true;
  bool transparent = false;
  bool focus = true;
  bool alwaysOnTop = false;
  bool skipTaskbar = false;
  QString theme;  // "dark", "light" or empty for the system's
  bool backgroundThrottling = true;
};

struct AppContext {
  QString productName;
  QString version;
  SemVer semver;
  QString identifier;
  std::vector<WindowConfig> windows;
  const AssetTable* assets = nullptr;

  const WindowConfig* window(const QString& label) const;
};

// The settings of the window "main".
WindowConfig mainWindowConfig();

// Builds the record. Throws std::runtime_error on a faulty build (a version or pattern that
// does not parse); the caller treats that as fatal.
AppContext generateAppContext(const AssetTable& assets);

}  // namespace bramlyne
