/*
 * Turns the JSON permission description into lookup tables and answers whether a window's call, a
 * URL or an event name falls under them. fromJson checks the shape as it goes and throws at the
 * first mismatch, so a half-filled table never reaches a caller; builtIn keeps one parsed
 * instance. isAllowed, openerAllows and allowsHostCommand answer true only on an explicit entry
 * with a matching glob, whereas true from isHostEvent means the name is reserved. The refusal
 * functions only build texts and check nothing themselves.
 */
#include "core/permissions.h"

#include "core/config_data.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace bramlyne {

// Splitting at '*' keeps empty parts: "main-*" gives "main-" and "", "*" gives two empty parts and
// so matches any text, and an empty pattern gives one empty part that matches only an empty text.
Glob::Glob(const QString& pattern) : pattern_(pattern), parts_(pattern.split(QLatin1Char('*'))) {}

bool Glob::matches(QStringView text) const {
  if (parts_.size() == 1) return text == parts_.front();
  const QString& head = parts_.front();
  const QString& tail = parts_.back();
  // Head and tail may not share characters: "ab*bc" needs at least four, so "abc" is refused here
  // although it starts with "ab" and ends with "bc".
  if (text.size() < head.size() + tail.size()) return false;
  if (!text.startsWith(head) || !text.endsWith(tail)) return false;
  // The middle parts, each taken at its first place after the one before: a '*' glob needs
  // no backtracking.
  qsizetype at = head.size();
  // Middle parts must end before the tail begins. For "a*b*b" on "ab" the search stops at 1, so
  // the one "b" cannot serve as both middle and tail.
  const qsizetype end = text.size() - tail.size();
  for (qsizetype i = 1; i + 1 < parts_.size(); ++i) {
    const QString& part = parts_[i];
    // Two stars in a row leave an empty part, which asks for nothing: "a**b" acts as "a*b".
    if (part.isEmpty()) continue;
    const qsizetype found = text.first(end).indexOf(part, at);
    if (found < 0) return false;
    at = found + part.size();
  }
  return true;
}

namespace {

[[noreturn]] void bad(const char* what) { throw std::runtime_error(std::string("permission tables: ") + what); }

// A missing member arrives as an undefined value and is refused like any other non-array; an empty
// array is accepted and gives an empty list.
QStringList strings(const QJsonValue& v, const char* what) {
  if (!v.isArray()) bad(what);
  QStringList out;
  for (const QJsonValue& item : v.toArray()) {
    if (!item.isString()) bad(what);
    out.append(item.toString());
  }
  return out;
}

}  // namespace

PermissionTables PermissionTables::fromJson(std::string_view json) {
  QJsonParseError error{};
  // The size is passed along because a string_view need not end in a null character.
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json.data(), qsizetype(json.size())), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) bad("not a JSON object");
  const QJsonObject root = doc.object();
  if (!root.value(QLatin1String("capabilities")).isArray()) bad("no capabilities");

  PermissionTables tables;
  for (const QJsonValue& c : root.value(QLatin1String("capabilities")).toArray()) {
    if (!c.isObject()) bad("capability is not an object");
    const QJsonObject o = c.toObject();
    Capability cap;
    if (!o.value(QLatin1String("name")).isString()) bad("capability without a name");
    cap.name = o.value(QLatin1String("name")).toString();
    // A capability with an empty window list loads, but grants its permissions to no window.
    for (const QString& w : strings(o.value(QLatin1String("windows")), "windows is not a list of texts"))
      cap.windows.emplace_back(w);
    cap.permissions = strings(o.value(QLatin1String("permissions")), "permissions is not a list of texts");
    tables.capabilities_.push_back(std::move(cap));
  }
  // Pointers into capabilities_ stay valid: the vector is complete and never grows again.
  for (const Capability& cap : tables.capabilities_)
    for (const QString& key : cap.permissions) tables.granted_[key].push_back(&cap);

  const QJsonValue scope = root.value(QLatin1String("openerScope"));
  // Unlike hostEvents and hostCommands, this member is required; an empty array is accepted and
  // lets no URL through.
  if (!scope.isArray()) bad("no openerScope");
  for (const QJsonValue& entry : scope.toArray()) {
    if (!entry.isObject() || !entry.toObject().value(QLatin1String("url")).isString()) bad("opener scope entry without url");
    tables.openerScope_.emplace_back(entry.toObject().value(QLatin1String("url")).toString());
  }

  // Optional (none: no page may emit a reserved name, no host command is granted); when
  // present they must have their shape.
  if (const QJsonValue events = root.value(QLatin1String("hostEvents")); !events.isUndefined())
    tables.hostEvents_ = strings(events, "hostEvents is not a list of texts");
  // Only a missing member is undefined. An explicit null counts as present and is refused.
  if (const QJsonValue grants = root.value(QLatin1String("hostCommands")); !grants.isUndefined()) {
    if (!grants.isArray()) bad("hostCommands is not a list");
    for (const QJsonValue& g : grants.toArray()) {
      if (!g.isObject()) bad("host command grant is not an object");
      Grant grant;
      for (const QString& w :
           strings(g.toObject().value(QLatin1String("windows")), "grant windows is not a list of texts"))
        grant.windows.emplace_back(w);
      grant.commands = strings(g.toObject().value(QLatin1String("commands")), "grant commands is not a list of texts");
      tables.hostCommands_.push_back(std::move(grant));
    }
  }
  // Returning moves the tables or builds them in place, and a moved vector keeps its elements
  // where they are, so the pointers in granted_ still hold. A copy's pointers would lead into the
  // source's capabilities_.
  return tables;
}

const PermissionTables& PermissionTables::builtIn() {
  // Initialised on the first call, once even when threads race. If fromJson throws, the variable
  // stays uninitialised and the next call parses again.
  static const PermissionTables tables = fromJson(config::file("permissions.json"));
  return tables;
}

bool PermissionTables::isAllowed(const QString& key, const QString& label, bool fromAppOrigin) const {
  if (!fromAppOrigin) return false;
  const auto it = granted_.find(key);
  if (it == granted_.end()) return false;
  // One match in any capability is enough; no entry can take back what another grants.
  for (const Capability* cap : it->second)
    for (const Glob& g : cap->windows)
      if (g.matches(label)) return true;
  return false;
}

bool PermissionTables::openerAllows(const QString& url) const {
  // The whole URL is compared as text, case included: "mailto:*" accepts only what begins with
  // exactly "mailto:".
  for (const Glob& g : openerScope_)
    if (g.matches(url)) return true;
  return false;
}

bool PermissionTables::isHostEvent(const QString& event) const { return hostEvents_.contains(event); }

bool PermissionTables::allowsHostCommand(const QString& command, const QString& label) const {
  for (const Grant& grant : hostCommands_) {
    // Command names are compared exactly, without globs. A grant whose windows do not match does
    // not end the search, since a later one may name the same command.
    if (!grant.commands.contains(command)) continue;
    for (const Glob& g : grant.windows)
      if (g.matches(label)) return true;
  }
  return false;
}

QStringList PermissionTables::keys() const {
  // Built from the list rather than granted_, whose order is unspecified: capabilities listing a,
  // b and then b, c give a, b, c.
  QStringList out;
  for (const Capability& cap : capabilities_)
    for (const QString& key : cap.permissions)
      if (!out.contains(key)) out.append(key);
  return out;
}

QString PermissionTables::refusal(const QString& key, const QString& label) {
  // Both values go in with one arg call, so a "%2" inside the key stays plain text instead of
  // being replaced by the label.
  return QStringLiteral("%1 not allowed on window \"%2\"").arg(key, label);
}

QString PermissionTables::foreignOriginRefusal(const QString& key) {
  return QStringLiteral("%1 not allowed: the calling page is not served by the app").arg(key);
}

QString PermissionTables::openerScopeRefusal(const QString& url) {
  return QStringLiteral("plugin:opener|open_url not allowed for \"%1\": outside the opener scope").arg(url);
}

QString PermissionTables::hostEventRefusal(const QString& key, const QString& event) {
  return QStringLiteral("%1 not allowed for \"%2\": only the host sends that event").arg(key, event);
}

}  // namespace bramlyne
