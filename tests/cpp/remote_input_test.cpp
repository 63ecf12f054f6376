/*
 * Checks the path of a remote input event from JSON to the actions sent to the system. The reader
 * turns an object or a six-element array into a RemoteInputEvent or names the reason for refusing
 * it; applyRemoteInput turns the event into moves, buttons, wheel notches and keys on an
 * InputSynthesizer, which a recording class stands in for here. HeldButtons wraps that step and
 * remembers pressed buttons by window, so they can be released when the window goes. Further tests
 * cover the lookups below this: key names, wheel rounding, fields named twice in the raw text, and
 * the keystroke for a character.
 */
#include "core/remote_input.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <limits>
#include <vector>

using namespace bramlyne;

namespace {

// A JSON document needs an array or object at its top, so the text is wrapped in brackets and the
// first element taken out: 42 is parsed as [42].
QJsonValue parse(const char* json) {
  QJsonParseError err;
  const auto doc = QJsonDocument::fromJson(QByteArray("[") + json + "]", &err);
  EXPECT_EQ(err.error, QJsonParseError::NoError) << json;
  return doc.array().at(0);
}

// An absent value shows as a dash, and text is quoted, so a string never looks like a missing
// field or a number.
QString show(const std::optional<std::int32_t>& v) { return v ? QString::number(*v) : QStringLiteral("-"); }
QString show(const std::optional<QString>& v) { return v ? QStringLiteral("'%1'").arg(*v) : QStringLiteral("-"); }
QString show(const std::optional<double>& v) { return v ? QString::number(*v) : QStringLiteral("-"); }

QString summary(const RemoteInputEvent& e) {
  return QStringList{e.kind, show(e.x), show(e.y), show(e.button), show(e.key), show(e.deltaY)}.join(' ');
}

// A null field reads the same as a missing one, and unknown members are ignored. `kind` is not
// checked against a list here: "Move" and even an empty text are read, and it is left to the apply
// step to do nothing with them. The array form gives the fields in the order kind, x, y, button,
// key, deltaY.
TEST(RemoteInputReader, AcceptsObjectAndArrayForms) {
  struct Case {
    const char* json;
    const char* read;
  } cases[] = {
      {R"({"kind":"move","x":960,"y":540})", "move 960 540 - - -"},
      {R"({"kind":"wheel","deltaY":-2.5})", "wheel - - - - -2.5"},
      {R"({"kind":"down","x":null,"y":null,"button":null,"key":null,"deltaY":null})", "down - - - - -"},
      {R"({"kind":"keydown","key":"a","t":12345,"extra":{"deep":[1]}})", "keydown - - - 'a' -"},
      {R"({"kind":"Move","x":-2147483648,"y":2147483647})", "Move -2147483648 2147483647 - - -"},
      {R"({"kind":"up","button":"Right"})", "up - - 'Right' - -"},
      {R"({"kind":""})", " - - - - -"},
      {R"(["down",10,20,"middle",null,null])", "down 10 20 'middle' - -"},
      {R"(["wheel",null,null,null,null,100])", "wheel - - - - 100"},
  };
  for (const auto& c : cases) {
    QString reason;
    const auto e = readRemoteInputEvent(parse(c.json), &reason);
    ASSERT_TRUE(e) << c.json << ": " << reason.toStdString();
    EXPECT_EQ(summary(*e).toStdString(), c.read) << c.json;
  }
}

// The wording depends on how the value fails. 1.5 is the wrong type for a whole number, while
// 2147483648 has the right type but lies one above the largest 32-bit value. Unlike the other
// fields, `kind` may be neither missing nor null. An array must have exactly six elements, and a
// short one is told apart from a long one.
TEST(RemoteInputReader, RefusesMalformedRecordsNamingTheType) {
  struct Case {
    const char* json;
    const char* reason;
  } cases[] = {
      {R"({"x":1,"y":2})", "missing field `kind`"},
      {R"({"kind":null})", "invalid type: null, expected a string"},
      {R"({"kind":7})", "invalid type: integer `7`, expected a string"},
      {R"({"kind":"move","x":1.5,"y":2})", "invalid type: floating point `1.5`, expected i32"},
      {R"({"kind":"move","x":"1","y":2})", "invalid type: string \"1\", expected i32"},
      {R"({"kind":"move","x":1,"y":2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"kind":"down","button":true})", "invalid type: boolean `true`, expected a string"},
      {R"({"kind":"keydown","key":["a"]})", "invalid type: sequence, expected a string"},
      {R"({"kind":"wheel","deltaY":"3"})", "invalid type: string \"3\", expected f64"},
      {R"("move")", "invalid type: string \"move\", expected struct RemoteInputEvent"},
      {R"(null)", "invalid type: null, expected struct RemoteInputEvent"},
      {R"(42)", "invalid type: integer `42`, expected struct RemoteInputEvent"},
      {R"(["move",1,2])", "invalid length 3, expected struct RemoteInputEvent with 6 elements"},
      {R"([])", "invalid length 0, expected struct RemoteInputEvent with 6 elements"},
      {R"(["move",1,2,null,null,null,null])", "invalid length 7, expected fewer elements in array"},
      {R"([null,1,2,null,null,null])", "invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    QString reason;
    EXPECT_FALSE(readRemoteInputEvent(parse(c.json), &reason)) << c.json;
    EXPECT_EQ(reason.toStdString(), c.reason) << c.json;
  }
  EXPECT_EQ(remoteInputArgumentError("missing field `kind`").toStdString(),
            "invalid args `event` for command `inject_input_event`: missing field `kind`");
}

TEST(RemoteInputKeys, NamedKeysThenSingleCharacters) {
  const char16_t* names[] = {u" ",      u"Tab",      u"Alt",     u"End",      u"Meta",      u"Home",   u"Enter",
                             u"Shift",  u"Escape",   u"Delete",  u"PageUp",   u"PageDown",  u"Control",
                             u"CapsLock", u"Backspace", u"ArrowUp", u"ArrowDown", u"ArrowLeft", u"ArrowRight"};
  // Guards the table itself, since the loop below takes each position as the expected enum value.
  ASSERT_EQ(std::size(names), 19u);
  for (size_t i = 0; i < std::size(names); ++i) {
    const auto key = lookupInputKey(QString::fromUtf16(names[i]));
    ASSERT_TRUE(key && std::holds_alternative<NamedKey>(*key)) << i;
    // Ties the table's order to NamedKey: Shift is at position 7, which is why the apply tests
    // expect "named7" for it.
    EXPECT_EQ(static_cast<size_t>(std::get<NamedKey>(*key)), i);
  }
  // Names match by exact case, so "shift" and "enter" are no keys, and neither is "ab", being two
  // characters. The emoji takes two UTF-16 units but is one character, so it counts.
  struct Case {
    const char16_t* key;
    char32_t character;  // 0: no key
  } cases[] = {
      {u"a", U'a'}, {u"A", U'A'}, {u"7", U'7'}, {u"é", U'é'}, {u"\U0001F600", U'\U0001F600'},
      {u"", 0}, {u"F1", 0}, {u"Insert", 0}, {u"Dead", 0}, {u"shift", 0}, {u"ab", 0}, {u"enter", 0},
  };
  for (const auto& c : cases) {
    const auto key = lookupInputKey(QString::fromUtf16(c.key));
    if (!c.character) {
      EXPECT_FALSE(key) << QString::fromUtf16(c.key).toStdString();
    } else {
      ASSERT_TRUE(key && std::holds_alternative<char32_t>(*key));
      EXPECT_EQ(std::get<char32_t>(*key), c.character);
    }
  }
  EXPECT_FALSE(lookupInputKey(QString(QChar(0xD800))));  // a lone surrogate is no character
}

// One notch is 4 units of deltaY: 6 gives 1.5 and rounds to 2, -2 gives -0.5 and rounds to -1, and
// 5.9 gives 1.475 and rounds to 1. Results outside 32 bits are held at the limits, as 1e12 shows.
TEST(RemoteInputWheel, NotchesRoundHalfAwayFromZero) {
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    double deltaY;
    std::int32_t notches;
  } cases[] = {{100, 25}, {-2, -1}, {2, 1}, {1, 0}, {-1, 0}, {6, 2}, {-6, -2}, {5.9, 1},
               {0, 0}, {-120, -30}, {1e12, kMax}, {-1e12, kMin}};
  for (const auto& c : cases) EXPECT_EQ(wheelNotches(c.deltaY), c.notches) << c.deltaY;
}

// Records what would be sent; fails the action whose name is in `failOn`.
class RecordingSynth : public InputSynthesizer {
 public:
  QStringList log;
  QString failOn;
  // Logs before it decides on failure, so an action that fails still appears in the log as
  // attempted.
  std::optional<QString> record(const QString& entry, const QString& kind) {
    log << entry;
    if (kind == failOn) return QStringLiteral("%1 refused").arg(kind);
    return std::nullopt;
  }
  std::optional<QString> moveTo(std::int32_t x, std::int32_t y) override {
    return record(QStringLiteral("move %1,%2").arg(x).arg(y), "move");
  }
  std::optional<QString> button(MouseButton b, bool down) override {
    // Indexed by the enum's value, so the order must follow MouseButton.
    static const char* names[] = {"left", "right", "middle"};
    return record(QStringLiteral("%1 %2").arg(names[static_cast<int>(b)], down ? "down" : "up"), "button");
  }
  std::optional<QString> wheel(std::int32_t n) override { return record(QStringLiteral("wheel %1").arg(n), "wheel"); }
  std::optional<QString> key(const InputKey& k, bool down) override {
    // A named key is logged by number, a character as itself. The length 1 is needed because the
    // single char32_t has no terminator after it.
    const QString name = std::holds_alternative<NamedKey>(k)
                             ? QStringLiteral("named%1").arg(static_cast<int>(std::get<NamedKey>(k)))
                             : QString::fromUcs4(&std::get<char32_t>(k), 1);
    // Press and release fail under separate names, so a test can let the press succeed and only
    // the release fail.
    return record(QStringLiteral("key %1 %2").arg(name, down ? "down" : "up"), down ? "keydown" : "keyup");
  }
};

// A move needs both coordinates, and a button event with only one of them skips the move but still
// sends the button. A button name that is not matched exactly, such as "Right" or "middle ",
// counts as left. One keydown sends press and release together, so no key stays down between
// events. Unknown kinds, unknown keys and wheel turns that round to 0 send nothing, and that is no
// error.
TEST(RemoteInputApply, EachKindSendsItsActions) {
  struct Case {
    const char* json;
    const char* sent;
  } cases[] = {
      {R"({"kind":"move","x":960,"y":540})", "move 960,540"},
      {R"({"kind":"move","x":5})", ""},
      {R"({"kind":"move","y":5})", ""},
      {R"({"kind":"MOVE","x":1,"y":2})", ""},
      {R"({"kind":"down","x":3,"y":4,"button":"right"})", "move 3,4|right down"},
      {R"({"kind":"down","button":"Right"})", "left down"},
      {R"({"kind":"up","x":3,"button":"middle"})", "middle up"},
      {R"({"kind":"up","button":"middle "})", "left up"},
      {R"({"kind":"wheel","deltaY":100})", "wheel 25"},
      {R"({"kind":"wheel","deltaY":-2})", "wheel -1"},
      {R"({"kind":"wheel","deltaY":1})", ""},
      {R"({"kind":"wheel"})", ""},
      {R"({"kind":"keydown","key":"Shift"})", "key named7 down|key named7 up"},
      {R"({"kind":"keydown","key":"a"})", "key a down|key a up"},
      {R"({"kind":"keyup","key":"Shift"})", "key named7 up"},
      {R"({"kind":"keydown","key":"F5"})", ""},
      {R"({"kind":"keydown","key":""})", ""},
      {R"({"kind":"keydown"})", ""},
      {R"({"kind":"scroll","deltaY":100})", ""},
  };
  for (const auto& c : cases) {
    RecordingSynth synth;
    const auto e = readRemoteInputEvent(parse(c.json), nullptr);
    ASSERT_TRUE(e) << c.json;
    EXPECT_EQ(applyRemoteInput(*e, synth), std::nullopt) << c.json;
    EXPECT_EQ(synth.log.join('|').toStdString(), c.sent) << c.json;
  }
}

// Actions go out in order and stop at the first failure: if the move fails, no button is pressed
// at a place the pointer never reached. If the key press fails, no release follows.
TEST(RemoteInputApply, AFailedStepEndsTheCallAndHoldsNoKey) {
  struct Case {
    const char* json;
    const char* failOn;
    const char* sent;
  } cases[] = {
      {R"({"kind":"down","x":1,"y":2})", "move", "move 1,2"},
      {R"({"kind":"up","x":1,"y":2})", "button", "move 1,2|left up"},
      {R"({"kind":"wheel","deltaY":8})", "wheel", "wheel 2"},
      {R"({"kind":"keydown","key":"a"})", "keydown", "key a down"},
      {R"({"kind":"keydown","key":"a"})", "keyup", "key a down|key a up"},
  };
  for (const auto& c : cases) {
    RecordingSynth synth;
    synth.failOn = c.failOn;
    const auto e = readRemoteInputEvent(parse(c.json), nullptr);
    ASSERT_TRUE(e);
    const auto result = applyRemoteInput(*e, synth);
    EXPECT_EQ(synth.log.join('|').toStdString(), c.sent) << c.json;
    // With the release as the failing step, both entries are in the log, yet the call reports
    // success.
    if (QString(c.failOn) == "keyup") {
      EXPECT_EQ(result, std::nullopt) << "a failed release at the end is not the call's failure";
    } else {
      EXPECT_EQ(result, QStringLiteral("simulating input failed: (%1 refused)").arg(c.failOn)) << c.json;
    }
  }
}

// A window's end sends the release for a button only if no other window still holds it. When
// room-a and main both pressed left, the end of room-a sends nothing and the end of main sends
// "left up". A release from any window clears the button for all.
TEST(RemoteInputHeldButtons, AWindowGoneReleasesWhatOnlyItHolds) {
  struct Step {
    const char* label;
    const char* json;  // null: the window is gone
    // Applies to this step alone, so a release can fail here and succeed when the window goes.
    const char* failOn = "";
  };
  struct Case {
    const char* what;
    // After a press whose move failed there is nothing to release, because the button was never
    // sent. After a failed release the button still counts as held, so the end of the window tries
    // again.
    std::vector<Step> steps;
    // Several buttons come out as left, right, middle, whatever order they were pressed in, and a
    // second end of the same window adds nothing.
    const char* released;  // what the gone steps sent, by window
  } cases[] = {
      {"a drag cut short", {{"room-a", R"({"kind":"down","x":1,"y":2})"}, {"room-a", nullptr}}, "room-a: left up"},
      {"released by the page",
       {{"main", R"({"kind":"down","button":"right"})"},
        {"main", R"({"kind":"up","button":"right"})"},
        {"main", nullptr}},
       ""},
      {"released from another window",
       {{"room-a", R"({"kind":"down"})"}, {"main", R"({"kind":"up"})"}, {"room-a", nullptr}},
       ""},
      {"held by two windows",
       {{"room-a", R"({"kind":"down"})"}, {"main", R"({"kind":"down"})"}, {"room-a", nullptr}, {"main", nullptr}},
       "main: left up"},
      {"another window gone",
       {{"room-a", R"({"kind":"down","button":"middle"})"}, {"room-b", nullptr}, {"room-a", nullptr}},
       "room-a: middle up"},
      {"every button of the window",
       {{"room-a", R"({"kind":"down","button":"middle"})"},
        {"room-a", R"({"kind":"down","button":"right"})"},
        {"room-a", R"({"kind":"down","button":"left"})"},
        {"room-a", nullptr},
        {"room-a", nullptr}},
       "room-a: left up|room-a: right up|room-a: middle up"},
      {"a press whose move failed", {{"room-a", R"({"kind":"down","x":1,"y":2})", "move"}, {"room-a", nullptr}}, ""},
      {"a release that failed",
       {{"room-a", R"({"kind":"down"})"}, {"room-a", R"({"kind":"up"})", "button"}, {"room-a", nullptr}},
       "room-a: left up"},
      {"no button kinds",
       {{"room-a", R"({"kind":"move","x":1,"y":2})"},
        {"room-a", R"({"kind":"keydown","key":"a"})"},
        {"room-a", R"({"kind":"wheel","deltaY":40})"},
        {"room-a", R"({"kind":"Down"})"},
        {"room-a", nullptr}},
       ""},
  };
  for (const auto& c : cases) {
    // Lives through all steps of a case, because what a window holds builds up from one step to
    // the next.
    HeldButtons buttons;
    RecordingSynth synth;
    QStringList released;
    for (const Step& step : c.steps) {
      // Cleared at each step, so only what the release itself sends is collected, not the presses
      // before it.
      synth.log.clear();
      synth.failOn = step.failOn;
      if (!step.json) {
        buttons.release(QLatin1String(step.label), synth);
        for (const QString& line : synth.log) released << QStringLiteral("%1: %2").arg(step.label, line);
        continue;
      }
      const auto e = readRemoteInputEvent(parse(step.json), nullptr);
      ASSERT_TRUE(e) << step.json;
      const auto result = buttons.apply(QLatin1String(step.label), *e, synth);
      // The step must report an error exactly when it names an action to fail; the first character
      // tells whether a name is there.
      EXPECT_EQ(result.has_value(), *step.failOn != 0) << c.what << ": " << step.json;
    }
    EXPECT_EQ(released.join('|').toStdString(), c.released) << c.what;
    // Each case ends with its holding windows gone, so a button left over here would be a stale
    // entry.
    EXPECT_TRUE(buttons.held().empty()) << c.what;
  }
}

}  // namespace

namespace {

// Works on the raw text because a parsed QJsonObject holds each name once, so a repeat can no
// longer be seen in it. {"x":1,"x":2} would arrive as one ordinary x.
TEST(RemoteInputReader, AFieldNamedTwiceIsAnError) {
  struct Case {
    const char* args;       // the command's argument text
    const char* duplicate;  // nullptr: none
  };
  const std::vector<Case> cases = {
      {R"({"event":{"kind":"move","x":1,"y":2}})", nullptr},
      {R"({"event":{"kind":"move","x":1,"x":2,"y":3}})", "x"},
      {R"({"event":{"kind":"move","kind":"down"}})", "kind"},
      {R"({ "event" : { "key" : "a" , "kind":"keydown", "key":"b" } })", "key"},
      // Escapes name the same field.
      {R"({"event":{"kind":"wheel","deltaY":1,"delt\u0061Y":2}})", "deltaY"},
      // Other members may repeat; only the six fields count.
      {R"({"event":{"kind":"move","t":1,"t":2}})", nullptr},
      // Only the record itself: the same names elsewhere are none of its business.
      {R"({"x":1,"x":2,"event":{"kind":"move","x":1}})", nullptr},
      {R"({"event":{"kind":"move","inner":{"x":1,"x":2},"s":"\"x\":1,\"x\":2"}})", nullptr},
      {R"({"event":["move",1,1,null,null,null]})", nullptr},
      {R"({"event":{"kind":"move","x":[{"x":1}],"y":2,"y":[]}})", "y"},
  };
  for (const Case& c : cases) {
    // The list is the path of member names down to the record; a whole request needs the longer
    // path {"args", "event"}.
    const auto found = duplicatedRemoteInputField(QByteArrayView(c.args), {"event"});
    // A find where none is expected is printed with the field it named.
    if (!c.duplicate) {
      EXPECT_FALSE(found) << c.args << ": " << found.value_or(QString()).toStdString();
      continue;
    }
    ASSERT_TRUE(found) << c.args;
    EXPECT_EQ(*found, QStringLiteral("duplicate field `%1`").arg(QLatin1String(c.duplicate))) << c.args;
  }
  // Within a whole request, under its args.
  EXPECT_EQ(duplicatedRemoteInputField(
                R"({"id":1,"cmd":"inject_input_event","args":{"event":{"kind":"a","kind":"b"}}})", {"args", "event"}),
            QStringLiteral("duplicate field `kind`"));
  // Text the reader refuses anyway finds nothing here (and never reads past its end).
  for (const char* bad : {"", "{", R"({"event":{"kind":)", R"({"event":{"kind":"x\)", "[[[[", R"({"event")"})
    EXPECT_FALSE(duplicatedRemoteInputField(QByteArrayView(bad), {"event"})) << bad;
}

// Caps Lock swaps the levels of letter keys only; a stroke needing a Shift key the keyboard
// lacks goes to the spare key.
TEST(RemoteInputKeys, CapsLockAndAMissingShiftKey) {
  // Each row gives where a character sits on the keyboard and the state of the keys, then the
  // stroke expected for it.
  struct Case {
    // Empty when the keyboard has no key for the character; the spare key then takes it, with or
    // without a Shift key.
    std::optional<KeyPlace> place;
    bool caps;
    bool hasShift;
    bool spare;
    bool shift;
  };
  // Level 0 is reached without Shift and level 1 with it; the flag marks the letter keys, on which
  // Caps Lock acts.
  const KeyPlace lowerLetter{0, true}, upperLetter{1, true}, digit{0, false}, bang{1, false};
  const std::vector<Case> cases = {
      {lowerLetter, false, true, false, false}, {upperLetter, false, true, false, true},
      {lowerLetter, true, true, false, true},   {upperLetter, true, true, false, false},
      {digit, true, true, false, false},        {bang, true, true, false, true},
      {bang, false, true, false, true},         {bang, false, false, true, false},
      {lowerLetter, true, false, true, false},  {upperLetter, false, false, true, false},
      {upperLetter, true, false, false, false}, {lowerLetter, false, false, false, false},
      {std::nullopt, false, true, true, false}, {std::nullopt, true, false, true, false},
  };
  for (const Case& c : cases) {
    // With Caps Lock on, a lower-case letter needs Shift and an upper-case one does not. On a
    // keyboard without Shift the first therefore goes to the spare key, while the second stays on
    // its own key.
    const CharacterStroke s = strokeFor(c.place, c.caps, c.hasShift);
    // Builds a readable name for a failing row, such as "0a caps shift-key" for a lower-case
    // letter with both set.
    const std::string what = (c.place ? std::to_string(c.place->level) + (c.place->alphabetic ? "a" : "") : "none") +
                             (c.caps ? " caps" : "") + (c.hasShift ? " shift-key" : "");
    EXPECT_EQ(s.spare, c.spare) << what;
    EXPECT_EQ(s.shift, c.shift) << what;
  }
  // The spare key: a letter gets both its cases, so Caps Lock acts on it as on a letter key.
  struct Spare {
    // With a Shift key, é puts é and É on the two levels and sits at level 0, É at level 1. ß and
    // € have no single-character other case, so both levels hold the same character. Without a
    // Shift key even the letter ж fills both levels and is not marked alphabetic, so it can be
    // typed with no Shift under either Caps Lock state.
    char32_t c;
    bool hasShift;
    char32_t lower, upper;
    int level;
    bool alphabetic;
  };
  for (const Spare& c : std::vector<Spare>{{U'é', true, U'é', U'É', 0, true},
                                           {U'É', true, U'é', U'É', 1, true},
                                           {U'ß', true, U'ß', U'ß', 0, false},
                                           {U'€', true, U'€', U'€', 0, false},
                                           {U'ж', false, U'ж', U'ж', 0, false}}) {
    const SpareLevels s = spareLevelsFor(c.c, c.hasShift);
    EXPECT_EQ(s.levels[0], c.lower) << int(c.c);
    EXPECT_EQ(s.levels[1], c.upper) << int(c.c);
    EXPECT_EQ(s.place.level, c.level) << int(c.c);
    EXPECT_EQ(s.place.alphabetic, c.alphabetic) << int(c.c);
    // Typed on the spare, a character never needs the spare again.
    for (bool caps : {false, true}) EXPECT_FALSE(strokeFor(s.place, caps, c.hasShift).spare) << int(c.c);
  }
  // With Caps Lock on, é on the spare goes with Shift (the lower case of a letter key), É without.
  EXPECT_TRUE(strokeFor(spareLevelsFor(U'é', true).place, true, true).shift);
  EXPECT_FALSE(strokeFor(spareLevelsFor(U'É', true).place, true, true).shift);
}

}  // namespace
