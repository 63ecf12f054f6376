#pragma once
// Remote-control input: the `RemoteInputEvent` record a controlled page hands to
// `inject_input_event`, how it is read, and how one event becomes synthesiser actions.
#include <QByteArrayView>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace bramlyne {

struct RemoteInputEvent {
  QString kind;
  std::optional<std::int32_t> x;
  std::optional<std::int32_t> y;
  std::optional<QString> button;
  std::optional<QString> key;
  std::optional<double> deltaY;
};

// Reads the `event` argument: an object with the six fields, or an array holding them in
// the order kind, x, y, button, key, deltaY. On failure `reason` gets the reader's own words
// (they name `RemoteInputEvent`); the caller wraps them in the argument-error text.
std::optional<RemoteInputEvent> readRemoteInputEvent(const QJsonValue& value, QString* reason);

// The JSON reader keeps only the last of two members of one name, so a field named twice is
// found in the request text itself: the first field of the record at `path` (member names
// from the top object down, e.g. {"args", "event"}) that appears twice there, as
// "duplicate field `x`"; nullopt when none does or the text is not the expected JSON.
std::optional<QString> duplicatedRemoteInputField(QByteArrayView json, const QList<QByteArrayView>& path);

// The whole refusal text for a bad `event`: names the argument, the command and the reason.
QString remoteInputArgumentError(const QString& reason);

enum class MouseButton { Left, Right, Middle };

// The named keys a page's keyboard `key` value may carry.
enum class NamedKey {
  Space, Tab, Alt, End, Meta, Home, Enter, Shift, Escape, Delete,
  PageUp, PageDown, Control, CapsLock, Backspace, ArrowUp, ArrowDown, ArrowLeft, ArrowRight,
};

// A key to synthesise: a named key, or one Unicode character typed as itself.
using InputKey = std::variant<NamedKey, char32_t>;

// Named key by exact text, else the single code point, else nothing (empty text, function
// keys and every other multi-character name).
std::optional<InputKey> lookupInputKey(const QString& key);

// Wheel notches for a delta: deltaY / 4, halves away from zero, saturated to 32 bits.
std::int32_t wheelNotches(double deltaY);

// Typing a character on a keyboard of keys with two levels (the second wants Shift): Caps Lock
// swaps the levels of an alphabetic key (its levels are one letter's lower and upper case).
struct KeyPlace {
  int level = 0;  // 0 or 1
  bool alphabetic = false;
};
struct CharacterStroke {
  bool spare = false;  // on the spare key, remapped to the character (see spareLevelsFor)
  bool shift = false;  // with Shift held around the key
};
// `place`: where a key carries the character (nullopt: no key does). A character whose stroke
// needs a Shift key the keyboard lacks goes on the spare key instead.
CharacterStroke strokeFor(std::optional<KeyPlace> place, bool capsLock, bool hasShift);
// What the spare key carries for `c`: a letter's lower and upper case (so Caps Lock acts on it
// as on any letter key), else, and on a keyboard without Shift, `c` on both levels; and where
// `c` is on it (strokeFor of that place never asks for the spare again).
struct SpareLevels {
  char32_t levels[2];
  KeyPlace place;
};
SpareLevels spareLevelsFor(char32_t c, bool hasShift);

// What a synthesiser must do. Each action answers nullopt, or the failure's detail.
class InputSynthesizer {
 public:
  virtual ~InputSynthesizer() = default;
  // Absolute move in pixels of the screen.
  virtual std::optional<QString> moveTo(std::int32_t x, std::int32_t y) = 0;
  virtual std::optional<QString> button(MouseButton which, bool down) = 0;
  // Positive notches scroll down (towards the user).
  virtual std::optional<QString> wheel(std::int32_t notches) = 0;
  virtual std::optional<QString> key(const InputKey& key, bool down) = 0;
};

// Acts out one event. Keys pressed during the call are released before it returns, also
// after a failure. Answers nullopt, or "simulating input failed: (detail)".
std::optional<QString> applyRemoteInput(const RemoteInputEvent& event, InputSynthesizer& synth);

// Mouse buttons stay down across calls (a drag is a "down", moves, an "up"), so a window that
// goes away mid-drag would leave one pressed on the machine. This keeps, per button, the windows
// whose calls pressed it since it last went up (from any window: the machine has one pointer).
class HeldButtons {
 public:
  // applyRemoteInput for a call from window `label`, noting the presses and releases it sent.
  std::optional<QString> apply(const QString& label, const RemoteInputEvent& event, InputSynthesizer& synth);
  // The window is gone: each button it pressed that no other window's press still holds goes up.
  void release(const QString& label, InputSynthesizer& synth);
  // Every button still down through some window.
  std::vector<MouseButton> held() const;

 private:
  std::map<MouseButton, std::set<QString>> pressedBy_;
};

}  // namespace bramlyne
