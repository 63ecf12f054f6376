#include "platform/xtest_injector.h"

#include "core/remote_input.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <vector>

namespace bramlyne::platform {

// The display, the one spare keycode while it is remapped (with what it held before), and the
// buttons pressed and not yet released.
struct XTestInjector::Connection {
  Display* display = nullptr;
  bool hasXTest = false;
  KeyCode spare = 0;
  int spareWidth = 0;
  std::vector<KeySym> original;
  QTimer restoreTimer;
  HeldButtons buttons;
};

namespace {

// Errors of our own requests are counted instead of ending the process (Xlib's default), into
// the counter of the sync that waits for them.
thread_local int* xErrors = nullptr;
int countError(Display*, XErrorEvent*) {
  if (xErrors) ++*xErrors;
  return 0;
}

// Wheel events are one press and release each; a burst beyond this would stall the main
// thread for no visible gain.
constexpr std::int32_t kMaxWheelNotches = 10000;

constexpr std::chrono::milliseconds kSpareSettle{1000};

// The spare keycode while it is remapped and the buttons held, for the exits that run no
// destructor (they may come from another thread, so they are undone over a connection of
// their own).
std::mutex spareMutex;
struct RemappedSpare {
  KeyCode code = 0;
  int width = 0;
  std::vector<KeySym> original;
} remappedSpare;
std::vector<MouseButton> heldButtons;

// Held across each event acted out and across the put-back at an exit, so the put-back sees all
// an event changed; once it ran, no later event may remap a key or press a button again.
std::mutex injectMutex;
bool inputEnded = false;

void noteSpare(const XTestInjector::Connection* c) {
  const std::lock_guard lock(spareMutex);
  remappedSpare = {c->spare, c->spareWidth, c->original};
}

void noteButtons(const XTestInjector::Connection* c) {
  const std::lock_guard lock(spareMutex);
  heldButtons = c->buttons.held();
}

unsigned buttonNumber(MouseButton which) {
  return which == MouseButton::Left ? 1 : which == MouseButton::Middle ? 2 : 3;
}

KeySym keysymFor(NamedKey key) {
  switch (key) {
    case NamedKey::Space: return XK_space;
    case NamedKey::Tab: return XK_Tab;
    case NamedKey::Alt: return XK_Alt_L;
    case NamedKey::End: return XK_End;
    case NamedKey::Meta: return XK_Super_L;
    case NamedKey::Home: return XK_Home;
    case NamedKey::Enter: return XK_Return;
    case NamedKey::Shift: return XK_Shift_L;
    case NamedKey::Escape: return XK_Escape;
    case NamedKey::Delete: return XK_Delete;
    case NamedKey::PageUp: return XK_Prior;
    case NamedKey::PageDown: return XK_Next;
    case NamedKey::Control: return XK_Control_L;
    case NamedKey::CapsLock: return XK_Caps_Lock;
    case NamedKey::Backspace: return XK_BackSpace;
    case NamedKey::ArrowUp: return XK_Up;
    case NamedKey::ArrowDown: return XK_Down;
    case NamedKey::ArrowLeft: return XK_Left;
    case NamedKey::ArrowRight: return XK_Right;
  }
  return NoSymbol;
}

// Latin-1 characters are their own keysyms; every other character has the Unicode keysym.
KeySym keysymFor(char32_t c) {
  if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff)) return c;
  return 0x01000000 + c;
}

// The server's current keyboard map (fetched fresh: Xlib's own copy goes stale once we remap).
struct KeyMap {
  int minKeycode = 0;
  int maxKeycode = 0;
  int perKeycode = 0;
  std::vector<KeySym> syms;

  KeySym at(int keycode, int index) const {
    if (index >= perKeycode) return NoSymbol;
    return syms[static_cast<size_t>((keycode - minKeycode) * perKeycode + index)];
  }
  bool unused(int keycode) const {
    for (int i = 0; i < perKeycode; ++i)
      if (at(keycode, i) != NoSymbol) return false;
    return true;
  }
};

KeyMap readKeyMap(Display* d) {
  KeyMap m;
  XDisplayKeycodes(d, &m.minKeycode, &m.maxKeycode);
  KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(m.minKeycode), m.maxKeycode - m.minKeycode + 1,
                                     &m.perKeycode);
  if (syms) {
    m.syms.assign(syms, syms + (m.maxKeycode - m.minKeycode + 1) * m.perKeycode);
    XFree(syms);
  } else {
    m.perKeycode = 0;
  }
  return m;
}

class XTestSynth final : public InputSynthesizer {
 public:
  explicit XTestSynth(XTestInjector::Connection* c) : c_(c) {}

  std::optional<QString> moveTo(std::int32_t x, std::int32_t y) override {
    if (auto f = ready()) return f;
    // XTest takes 16-bit coordinates: anything off the root window is held at its edge
    // instead of wrapping round to somewhere else.
    const int screen = DefaultScreen(c_->display);
    const int width = DisplayWidth(c_->display, screen), height = DisplayHeight(c_->display, screen);
    if (width <= 0 || height <= 0) return QStringLiteral("could not get the dimensions of the screen");
    XTestFakeMotionEvent(c_->display, screen, std::clamp<std::int32_t>(x, 0, width - 1),
                         std::clamp<std::int32_t>(y, 0, height - 1), CurrentTime);
    return sync();
  }

  std::optional<QString> button(MouseButton which, bool down) override {
    if (auto f = ready()) return f;
    XTestFakeButtonEvent(c_->display, buttonNumber(which), down ? True : False, CurrentTime);
    return sync();
  }

  std::optional<QString> wheel(std::int32_t notches) override {
    if (auto f = ready()) return f;
    const unsigned number = notches > 0 ? 5 : 4;
    const std::int64_t count = std::min<std::int64_t>(std::abs(static_cast<std::int64_t>(notches)), kMaxWheelNotches);
    for (std::int64_t i = 0; i < count; ++i) {
      XTestFakeButtonEvent(c_->display, number, True, CurrentTime);
      XTestFakeButtonEvent(c_->display, number, False, CurrentTime);
    }
    return sync();
  }

  std::optional<QString> key(const InputKey& key, bool down) override {
    if (auto f = ready()) return f;
    KeyCode code = 0;
    bool shifted = false;
    if (std::holds_alternative<NamedKey>(key)) {
      const KeyMap map = readKeyMap(c_->display);
      if (const auto place = find(map, keysymFor(std::get<NamedKey>(key)), &code)) shifted = place->level == 1;
    } else {
      code = characterKey(std::get<char32_t>(key), &shifted);
    }
    if (!code) return QStringLiteral("no keycode is free for the character");
    // Shift goes down before the key and comes up after it.
    const KeyCode shift = shifted ? shiftKey() : 0;
    if (shift && down) XTestFakeKeyEvent(c_->display, shift, True, CurrentTime);
    XTestFakeKeyEvent(c_->display, code, down ? True : False, CurrentTime);
    if (shift && !down) XTestFakeKeyEvent(c_->display, shift, False, CurrentTime);
    return sync();
  }

 private:
  std::optional<QString> ready() const {
    if (!c_ || !c_->display) return QStringLiteral("could not open the X11 display");
    if (!c_->hasXTest) return QStringLiteral("the X server has no XTEST extension");
    return std::nullopt;
  }

  std::optional<QString> sync() {
    int errors = 0;
    xErrors = &errors;
    XErrorHandler previous = XSetErrorHandler(countError);
    XSync(c_->display, False);
    XSetErrorHandler(previous);
    xErrors = nullptr;
    if (errors) return QStringLiteral("the X server refused an input event");
    return std::nullopt;
  }

  KeyCode shiftKey() const {
    const KeyCode left = XKeysymToKeycode(c_->display, XK_Shift_L);
    return left ? left : XKeysymToKeycode(c_->display, XK_Shift_R);
  }

  bool capsLockOn() const {
    XkbStateRec state{};
    return XkbGetState(c_->display, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask);
  }

  // The keycode whose first or second level carries `sym`, and where.
  static std::optional<KeyPlace> find(const KeyMap& map, KeySym sym, KeyCode* code) {
    for (int level = 0; level < 2; ++level)
      for (int kc = map.minKeycode; kc <= map.maxKeycode; ++kc)
        if (map.at(kc, level) == sym) {
          *code = static_cast<KeyCode>(kc);
          // A letter key: its levels are one letter's cases (a missing second level is the
          // upper case too), so Caps Lock swaps them.
          KeySym lower = NoSymbol, upper = NoSymbol;
          XConvertCase(map.at(kc, 0), &lower, &upper);
          const KeySym second = map.at(kc, 1);
          return KeyPlace{level, lower != upper && map.at(kc, 0) == lower && (second == upper || second == NoSymbol)};
        }
    return std::nullopt;
  }

  // The key that types `c` as it is now (Caps Lock, a Shift key at all): a key that carries it,
  // else the one spare keycode remapped to it.
  KeyCode characterKey(char32_t c, bool* shifted) {
    const KeyMap map = readKeyMap(c_->display);
    const bool caps = capsLockOn(), hasShift = shiftKey() != 0;
    KeyCode code = 0;
    CharacterStroke stroke = strokeFor(find(map, keysymFor(c), &code), caps, hasShift);
    if (stroke.spare) {
      const SpareLevels spare = spareLevelsFor(c, hasShift);
      code = remapSpare(map, {keysymFor(spare.levels[0]), keysymFor(spare.levels[1])});
      stroke = strokeFor(spare.place, caps, hasShift);
    }
    *shifted = stroke.shift;
    return code;
  }

  // The one spare keycode (the highest unused one) remapped to `levels`, or 0.
  KeyCode remapSpare(const KeyMap& map, std::array<KeySym, 2> levels) {
    if (map.perKeycode <= 0) return 0;
    KeyCode spare = c_->spare;
    for (int kc = map.maxKeycode; kc >= map.minKeycode && !spare; --kc)
      if (map.unused(kc)) spare = static_cast<KeyCode>(kc);
    if (!spare) return 0;
    if (!c_->spare) {
      c_->spareWidth = map.perKeycode;
      c_->original.assign(static_cast<size_t>(map.perKeycode), NoSymbol);
      for (int i = 0; i < map.perKeycode; ++i) c_->original[static_cast<size_t>(i)] = map.at(spare, i);
    }
    std::vector<KeySym> syms(static_cast<size_t>(c_->spareWidth), NoSymbol);
    syms[0] = levels[0];
    if (syms.size() > 1) syms[1] = levels[1];
    c_->spare = spare;  // set before the change, so a refused change is still undone
    noteSpare(c_);
    XChangeKeyboardMapping(c_->display, spare, c_->spareWidth, syms.data(), 1);
    if (sync()) return 0;
    return spare;
  }

  XTestInjector::Connection* c_;
};

// Puts the spare keycode back as it was.
void restoreSpare(XTestInjector::Connection* c) {
  c->restoreTimer.stop();
  if (!c->spare || !c->display) return;
  XChangeKeyboardMapping(c->display, c->spare, c->spareWidth, c->original.data(), 1);
  XSync(c->display, False);
  c->spare = 0;
  const std::lock_guard lock(spareMutex);
  remappedSpare = {};
}

}  // namespace

void putBackInjectedInput() {
  const std::lock_guard ending(injectMutex);
  inputEnded = true;
  const std::lock_guard lock(spareMutex);
  if (!remappedSpare.code && heldButtons.empty()) return;
  if (Display* d = XOpenDisplay(nullptr)) {
    if (remappedSpare.code)
      XChangeKeyboardMapping(d, remappedSpare.code, remappedSpare.width, remappedSpare.original.data(), 1);
    for (const MouseButton which : heldButtons) XTestFakeButtonEvent(d, buttonNumber(which), False, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
  }
  remappedSpare = {};
  heldButtons.clear();
}

XTestInjector::~XTestInjector() {
  if (connection_) {
    // The process goes on without this injector: nothing it pressed stays down.
    XTestSynth synth(connection_);
    for (const MouseButton which : connection_->buttons.held()) synth.button(which, false);
    {
      const std::lock_guard lock(spareMutex);
      heldButtons.clear();
    }
    restoreSpare(connection_);
  }
  if (connection_ && connection_->display) XCloseDisplay(connection_->display);
  delete connection_;
}

void XTestInjector::windowGone(const QString& label) {
  if (!connection_) return;
  XTestSynth synth(connection_);
  connection_->buttons.release(label, synth);
  noteButtons(connection_);
}

std::optional<QString> XTestInjector::inject(const QJsonValue& value, const QString& label) {
  QString reason;
  const auto event = readRemoteInputEvent(value, &reason);
  if (!event) return remoteInputArgumentError(reason);
  const std::lock_guard acting(injectMutex);
  if (inputEnded) return QStringLiteral("the process is ending");
  if (!connection_) {
    connection_ = new Connection;
    connection_->restoreTimer.setSingleShot(true);
    QObject::connect(&connection_->restoreTimer, &QTimer::timeout, [c = connection_] { restoreSpare(c); });
  }
  if (!connection_->display) {
    connection_->display = XOpenDisplay(nullptr);  // tried again on each call until it opens
    int ev = 0, err = 0, major = 0, minor = 0;
    connection_->hasXTest = connection_->display &&
                            XTestQueryExtension(connection_->display, &ev, &err, &major, &minor);
  }
  XTestSynth synth(connection_);
  auto result = connection_->buttons.apply(label, *event, synth);
  noteButtons(connection_);
  // Clients read a changed keyboard map when they get to its notice, which may come after
  // this call: unmapped at once, the key would reach them as NoSymbol. So the spare is put
  // back a moment after its last use (a later character reuses it meanwhile).
  if (connection_->spare) connection_->restoreTimer.start(kSpareSettle);
  return result;
}

}  // namespace bramlyne::platform
