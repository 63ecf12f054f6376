#pragma once
// Which shell operations ("plugin:<facility>|<command>") and which host commands each window may
// call, by window label, and which URLs the opener may open. The data lives in config/permissions.json, built in.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace bramlyne {

// A glob over a whole text: '*' matches any run of characters (none included), every other
// character matches itself, case-sensitively.
class Glob {
 public:
  explicit Glob(const QString& pattern);
  bool matches(QStringView text) const;
  const QString& pattern() const { return pattern_; }

 private:
  QString pattern_;
  QStringList parts_;  // the pattern split at '*'; a single part means no '*' at all
};

class PermissionTables {
 public:
  struct Capability {
    QString name;
    std::vector<Glob> windows;
    QStringList permissions;  // as listed, repeats included
  };

  // Throws std::runtime_error when the data is not the expected shape.
  static PermissionTables fromJson(std::string_view json);
  // The tables built into the executable (parsed once; throws like fromJson on a faulty build).
  static const PermissionTables& builtIn();

  // A call of `key` from the page of window `label`: allowed only when the page is served from
  // the private origin and some capability granting `key` names a pattern matching `label`.
  bool isAllowed(const QString& key, const QString& label, bool fromAppOrigin) const;
  // The opener may open `url` only when it matches one of the scope's patterns.
  bool openerAllows(const QString& url) const;
  // Events only the host sends ("quit-requested", ...): no page may emit them.
  bool isHostEvent(const QString& event) const;
  // Host commands by label, deny by default: only a grant naming the command and a pattern
  // matching `label` lets the call through.
  bool allowsHostCommand(const QString& command, const QString& label) const;

  // Every key some capability grants, each once.
  QStringList keys() const;
  const std::vector<Capability>& capabilities() const { return capabilities_; }

  // The refusal text for `key` from window `label`.
  static QString refusal(const QString& key, const QString& label);
  static QString foreignOriginRefusal(const QString& key);
  static QString openerScopeRefusal(const QString& url);
  static QString hostEventRefusal(const QString& key, const QString& event);

 private:
  std::vector<Capability> capabilities_;
  // key -> the capabilities granting it, one entry per listing
  std::unordered_map<QString, std::vector<const Capability*>> granted_;
  std::vector<Glob> openerScope_;
  QStringList hostEvents_;
  struct Grant {
    std::vector<Glob> windows;
    QStringList commands;
  };
  std::vector<Grant> hostCommands_;
};

}  // namespace bramlyne
