/*
 * Reads a remote input record from JSON, turns it into synthesiser calls and tracks which windows
 * hold mouse buttons down. readRemoteInputEvent checks types and yields an event or a reason,
 * while duplicatedRemoteInputField scans the raw text for repeats the parsed value no longer
 * shows. applyRemoteInput carries out one event and keeps no state between calls. HeldButtons
 * wraps it and remembers successful presses, so release can lift a button once the last window
 * holding it is gone. strokeFor and spareLevelsFor are pure helpers that choose how a character is
 * typed.
 */
#include "core/remote_input.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace bramlyne {
namespace {

// How a JSON value is named in a refusal.
QString describe(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("boolean `%1`").arg(v.toBool() ? "true" : "false");
    case QJsonValue::Double:
      // Qt reports integers and fractions both as Double; the variant's type tells them apart.
      if (v.toVariant().typeId() == QMetaType::LongLong)
        return QStringLiteral("integer `%1`").arg(v.toInteger());
      // Seventeen significant digits are enough to tell any two doubles apart, so 0.1 shows as
      // 0.10000000000000001.
      return QStringLiteral("floating point `%1`").arg(v.toDouble(), 0, 'g', 17);
    case QJsonValue::String: return QStringLiteral("string \"%1\"").arg(v.toString());
    case QJsonValue::Array: return QStringLiteral("sequence");
    case QJsonValue::Object: return QStringLiteral("map");
    case QJsonValue::Undefined: break;
  }
  return QStringLiteral("unit value");
}

QString invalidType(const QJsonValue& v, const char* expected) {
  // A fraction given for x reads "invalid type: floating point `1.5`, expected i32". Both parts go
  // in at once, so a "%2" inside the page's text is not replaced.
  return QStringLiteral("invalid type: %1, expected %2").arg(describe(v), QLatin1String(expected));
}

bool readKind(const QJsonValue& v, QString* out, QString* reason) {
  // The kind is mandatory: null is refused here, while the readers of the other fields take it as
  // absent.
  if (!v.isString()) {
    *reason = invalidType(v, "a string");
    return false;
  }
  *out = v.toString();
  return true;
}

// Null counts as absent. Integers only: a fraction, a text or a value past 32 bits is refused.
bool readCoordinate(const QJsonValue& v, std::optional<std::int32_t>* out, QString* reason) {
  if (v.isNull() || v.isUndefined()) return true;
  if (v.isDouble() && v.toVariant().typeId() == QMetaType::LongLong) {
    const qint64 n = v.toInteger();
    // Checked before the narrowing cast: 2147483648 is refused rather than wrapped to a negative
    // coordinate.
    if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max()) {
      *reason = QStringLiteral("invalid value: integer `%1`, expected i32").arg(n);
      return false;
    }
    *out = static_cast<std::int32_t>(n);
    return true;
  }
  *reason = invalidType(v, "i32");
  return false;
}

bool readText(const QJsonValue& v, std::optional<QString>* out, QString* reason) {
  if (v.isNull() || v.isUndefined()) return true;
  if (!v.isString()) {
    *reason = invalidType(v, "a string");
    return false;
  }
  *out = v.toString();
  return true;
}

bool readNumber(const QJsonValue& v, std::optional<double>* out, QString* reason) {
  if (v.isNull() || v.isUndefined()) return true;
  // Integers pass too, since Qt counts them as Double: 3 is read as 3.0.
  if (!v.isDouble()) {
    *reason = invalidType(v, "f64");
    return false;
  }
  *out = v.toDouble();
  return true;
}

// The order is shared by the array form of the record and by the indices in readField, so all
// three must change together.
constexpr std::array<const char*, 6> kFields = {"kind", "x", "y", "button", "key", "deltaY"};

bool readField(int index, const QJsonValue& v, RemoteInputEvent* e, QString* reason) {
  switch (index) {
    case 0: return readKind(v, &e->kind, reason);
    case 1: return readCoordinate(v, &e->x, reason);
    case 2: return readCoordinate(v, &e->y, reason);
    case 3: return readText(v, &e->button, reason);
    case 4: return readText(v, &e->key, reason);
    default: return readNumber(v, &e->deltaY, reason);
  }
}

struct NamedKeyEntry {
  const char16_t* name;
  NamedKey key;
};

// Space must be listed, or lookupInputKey would return it as the character U+0020 instead of the
// named key.
constexpr std::array<NamedKeyEntry, 19> kNamedKeys = {{
    {u" ", NamedKey::Space},          {u"Tab", NamedKey::Tab},
    {u"Alt", NamedKey::Alt},          {u"End", NamedKey::End},
    {u"Meta", NamedKey::Meta},        {u"Home", NamedKey::Home},
    {u"Enter", NamedKey::Enter},      {u"Shift", NamedKey::Shift},
    {u"Escape", NamedKey::Escape},    {u"Delete", NamedKey::Delete},
    {u"PageUp", NamedKey::PageUp},    {u"PageDown", NamedKey::PageDown},
    {u"Control", NamedKey::Control},  {u"CapsLock", NamedKey::CapsLock},
    {u"Backspace", NamedKey::Backspace}, {u"ArrowUp", NamedKey::ArrowUp},
    {u"ArrowDown", NamedKey::ArrowDown}, {u"ArrowLeft", NamedKey::ArrowLeft},
    {u"ArrowRight", NamedKey::ArrowRight},
}};

}  // namespace

std::optional<RemoteInputEvent> readRemoteInputEvent(const QJsonValue& value, QString* reason) {
  QString scratch;
  // Callers may pass null when they do not want the text; the readers below write through the
  // pointer unconditionally.
  if (!reason) reason = &scratch;
  RemoteInputEvent e;
  if (value.isObject()) {
    const QJsonObject obj = value.toObject();
    // Checked first, so a missing kind is reported even when another field is also bad.
    if (!obj.contains(QLatin1String("kind"))) {
      *reason = QStringLiteral("missing field `kind`");
      return std::nullopt;
    }
    // Fields are read in table order, not text order, so with several bad ones the earliest in
    // kFields is reported. Unknown members are ignored.
    for (int i = 0; i < static_cast<int>(kFields.size()); ++i) {
      const auto it = obj.constFind(QLatin1String(kFields[i]));
      if (it == obj.constEnd()) continue;
      if (!readField(i, it.value(), &e, reason)) return std::nullopt;
    }
    return e;
  }
  if (value.isArray()) {
    const QJsonArray arr = value.toArray();
    // The array form needs all six places; an absent optional field is written as null, as in
    // ["down", null, null, "left", null, null].
    if (arr.size() < static_cast<qsizetype>(kFields.size())) {
      *reason = QStringLiteral("invalid length %1, expected struct RemoteInputEvent with 6 elements")
                    .arg(arr.size());
      return std::nullopt;
    }
    if (arr.size() > static_cast<qsizetype>(kFields.size())) {
      *reason = QStringLiteral("invalid length %1, expected fewer elements in array").arg(arr.size());
      return std::nullopt;
    }
    for (int i = 0; i < static_cast<int>(kFields.size()); ++i)
      if (!readField(i, arr.at(i), &e, reason)) return std::nullopt;
    return e;
  }
  *reason = invalidType(value, "struct RemoteInputEvent");
  return std::nullopt;
}

namespace {

// Walks JSON text the document reader has already accepted, looking only along one path.
class FieldScan {
 public:
  explicit FieldScan(QByteArrayView s) : s_(s) {}

  // The first of the six fields named twice in the object at `path`, or nothing.
  std::optional<QString> at(const QList<QByteArrayView>& path) {
    space();
    return value(path, 0);
  }

 private:
  static bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  void space() {
    while (i_ < s_.size() && blank(s_[i_])) ++i_;
  }
  bool ended() const { return i_ >= s_.size(); }

  // A string token, quotes included; empty when there is none here.
  QByteArrayView stringToken() {
    if (ended() || s_[i_] != '"') return {};
    const qsizetype start = i_++;
    while (i_ < s_.size() && s_[i_] != '"') i_ += s_[i_] == '\\' ? 2 : 1;
    // An unclosed string, or a backslash as the last character, ends up here with the position at
    // or past the end, which stops the callers' loops.
    if (i_ >= s_.size()) return {};
    ++i_;
    return s_.sliced(start, i_ - start);
  }

  static QString decoded(QByteArrayView token) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + token.toByteArray() + ']');
    return doc.array().at(0).toString();
  }

  // Steps over one value without descending: brackets are counted, strings skipped whole.
  void skip() {
    int depth = 0;
    while (!ended()) {
      const char c = s_[i_];
      if (c == '"') {
        // A string at depth 0 is the whole value; inside brackets it is one piece of it. Taking it
        // whole keeps brackets within text out of the count.
        if (stringToken().isEmpty() || depth == 0) return;
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        // A closing bracket at depth 0 belongs to the enclosing object and is left for the caller.
        if (depth == 0) return;
        --depth;
        ++i_;
        if (depth == 0) return;
        continue;
      }
      // A number, true, false or null has no end mark of its own, so a comma or blank ends it.
      if (depth == 0 && (c == ',' || blank(c))) return;
      ++i_;
    }
  }

  // Expects the position on the first character of a value and leaves it after that value. Each
  // level of path descends one object; depth equal to the path's length means this object is the
  // record itself.
  std::optional<QString> value(const QList<QByteArrayView>& path, qsizetype depth) {
    if (ended() || s_[i_] != '{') {
      skip();
      return std::nullopt;
    }
    ++i_;
    QStringList seen;
    std::optional<QString> found;
    for (;;) {
      space();
      if (ended() || s_[i_] == '}') break;
      const QByteArrayView token = stringToken();
      if (token.isEmpty()) break;
      const QString name = decoded(token);
      space();
      if (ended() || s_[i_] != ':') break;
      ++i_;
      space();
      if (depth == path.size()) {
        const bool field =
            std::any_of(kFields.begin(), kFields.end(), [&name](const char* f) { return name == QLatin1String(f); });
        // The repeat met first in the text wins: x, y, y, x reports y. The scan still runs to the
        // closing brace so that an outer level can carry on from the right place.
        if (field && seen.contains(name) && !found) found = QStringLiteral("duplicate field `%1`").arg(name);
        seen.append(name);
        skip();
      } else if (name == QString::fromUtf8(path[depth].data(), path[depth].size())) {
        // If the path's member is itself repeated, each occurrence is walked and the first finding
        // is kept.
        if (auto inner = value(path, depth + 1); inner && !found) found = inner;
      } else {
        skip();
      }
      space();
      if (!ended() && s_[i_] == ',') ++i_;
    }
    if (!ended() && s_[i_] == '}') ++i_;
    return found;
  }

  QByteArrayView s_;
  qsizetype i_ = 0;
};

}  // namespace

std::optional<QString> duplicatedRemoteInputField(QByteArrayView json, const QList<QByteArrayView>& path) {
  return FieldScan(json).at(path);
}

CharacterStroke strokeFor(std::optional<KeyPlace> place, bool capsLock, bool hasShift) {
  if (!place) return {true, false};
  // Shift is wanted when exactly one of the two holds: the character is on level 1, or Caps Lock
  // swaps the levels. With Caps Lock on, "a" (level 0) needs Shift and "A" (level 1) does not.
  const bool shift = (place->level == 1) != (place->alphabetic && capsLock);
  if (shift && !hasShift) return {true, false};
  return {false, shift};
}

SpareLevels spareLevelsFor(char32_t c, bool hasShift) {
  const char32_t lower = QChar::toLower(c), upper = QChar::toUpper(c);
  // For "A" the levels are "a" and "A" and the place is level 1, alphabetic. Characters without
  // case, and title-case ones equal to neither form, fall through to the line below.
  if (hasShift && lower != upper && (c == lower || c == upper)) return {{lower, upper}, {c == upper ? 1 : 0, true}};
  // Level 0 and not alphabetic makes strokeFor ask for no Shift, whatever Caps Lock says.
  return {{c, c}, {0, false}};
}

QString remoteInputArgumentError(const QString& reason) {
  return QStringLiteral("invalid args `event` for command `inject_input_event`: %1").arg(reason);
}

std::optional<InputKey> lookupInputKey(const QString& key) {
  for (const auto& entry : kNamedKeys)
    if (key == QStringView(entry.name)) return entry.key;
  // One UTF-16 unit is a whole character unless it is half of a surrogate pair; a lone half gives
  // nothing.
  if (key.size() == 1 && !key.at(0).isSurrogate()) return static_cast<char32_t>(key.at(0).unicode());
  // Characters beyond U+FFFF take two units: D83D DE00 becomes U+1F600. "F1" also has two units
  // but no surrogates, so it gives nothing.
  if (key.size() == 2 && key.at(0).isHighSurrogate() && key.at(1).isLowSurrogate())
    return static_cast<char32_t>(QChar::surrogateToUcs4(key.at(0), key.at(1)));
  return std::nullopt;
}

std::int32_t wheelNotches(double deltaY) {
  if (std::isnan(deltaY)) return 0;
  // A delta of 2 gives 0.5 and so 1 notch, -2 gives -1, and 1 gives 0.25 and so 0.
  const double n = std::round(deltaY * 0.25);  // std::round: halves away from zero
  // Converting a double outside the target's range is undefined, so large values and infinities
  // are clamped before the cast.
  if (n >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (n <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(n);
}

namespace {

// Releases what was pressed through it when it goes, whatever way the call ends.
class HeldKeys {
 public:
  explicit HeldKeys(InputSynthesizer& synth) : synth_(synth) {}
  HeldKeys(const HeldKeys&) = delete;
  HeldKeys& operator=(const HeldKeys&) = delete;
  ~HeldKeys() {
    // Last pressed, first released. A failure here is dropped, as a destructor has no way to
    // answer it.
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) synth_.key(*it, false);
  }
  std::optional<QString> press(const InputKey& key) {
    auto failure = synth_.key(key, true);
    // A press that failed is not recorded, so no release is sent for it.
    if (!failure) held_.push_back(key);
    return failure;
  }

 private:
  InputSynthesizer& synth_;
  std::vector<InputKey> held_;
};

std::optional<QString> failed(std::optional<QString> detail) {
  if (!detail) return std::nullopt;
  return QStringLiteral("simulating input failed: (%1)").arg(*detail);
}

MouseButton buttonOf(const std::optional<QString>& name) {
  if (name == QLatin1String("right")) return MouseButton::Right;
  if (name == QLatin1String("middle")) return MouseButton::Middle;
  // An absent or unknown name means the left button.
  return MouseButton::Left;
}

}  // namespace

std::optional<QString> applyRemoteInput(const RemoteInputEvent& e, InputSynthesizer& synth) {
  // Declared before any press so that every return path releases. The answer is built before the
  // release runs, so it tells only of the press.
  HeldKeys held(synth);
  // One coordinate alone counts as no point: a "move" then does nothing, and "down" or "up" acts
  // where the pointer already is.
  const bool hasPoint = e.x && e.y;
  if (e.kind == QLatin1String("move")) {
    if (hasPoint) return failed(synth.moveTo(*e.x, *e.y));
    return std::nullopt;
  }
  if (e.kind == QLatin1String("down") || e.kind == QLatin1String("up")) {
    // The move comes first, so the button acts at the given point; if the move fails, the button
    // is not touched.
    if (hasPoint)
      if (auto f = failed(synth.moveTo(*e.x, *e.y))) return f;
    return failed(synth.button(buttonOf(e.button), e.kind == QLatin1String("down")));
  }
  if (e.kind == QLatin1String("wheel")) {
    if (!e.deltaY) return std::nullopt;
    const std::int32_t notches = wheelNotches(*e.deltaY);
    // A delta that rounds to nothing succeeds without a call to the synthesiser.
    if (notches == 0) return std::nullopt;
    return failed(synth.wheel(notches));
  }
  if (e.kind == QLatin1String("keydown") || e.kind == QLatin1String("keyup")) {
    if (!e.key) return std::nullopt;
    const auto key = lookupInputKey(*e.key);
    if (!key) return std::nullopt;
    // The key goes down and comes up again within this call, so it does not stay held for later
    // events; a "keyup" sends only a release.
    if (e.kind == QLatin1String("keydown")) return failed(held.press(*key));
    return failed(synth.key(*key, false));
  }
  return std::nullopt;
}

std::optional<QString> HeldButtons::apply(const QString& label, const RemoteInputEvent& event,
                                          InputSynthesizer& synth) {
  auto result = applyRemoteInput(event, synth);
  const bool down = event.kind == QLatin1String("down");
  // A failed call may have stopped before its button: only a sent one counts.
  if (result || (!down && event.kind != QLatin1String("up"))) return result;
  const MouseButton which = buttonOf(event.button);
  // A press adds this window to the button's set; a release from any window drops the whole set,
  // so closing another window that had pressed it sends no second release.
  if (down)
    pressedBy_[which].insert(label);
  else
    pressedBy_.erase(which);
  return result;
}

void HeldButtons::release(const QString& label, InputSynthesizer& synth) {
  for (auto it = pressedBy_.begin(); it != pressedBy_.end();) {
    // If windows A and B both pressed left, losing A leaves B in the set and the button down;
    // losing B then lifts it. A label that never pressed the button changes nothing.
    if (it->second.erase(label) && it->second.empty()) {
      synth.button(it->first, false);  // nothing more to do when it fails
      // Erasing invalidates this iterator, so the loop continues from the one erase returns.
      it = pressedBy_.erase(it);
    } else {
      ++it;
    }
  }
}

std::vector<MouseButton> HeldButtons::held() const {
  std::vector<MouseButton> out;
  for (const auto& [which, labels] : pressedBy_)
    if (!labels.empty()) out.push_back(which);
  return out;
}

}  // namespace bramlyne
