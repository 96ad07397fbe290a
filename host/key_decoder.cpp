#include "host/key_decoder.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/cp437_text.h"

namespace qel {
namespace {

using Kind = KeyInput::Kind;

constexpr uint8_t kEscByte = 0x1B;
constexpr uint8_t kDelByte = 0x7F;
constexpr uint8_t kFirstPrintable = 0x20;
constexpr uint8_t kLastPrintable = 0x7E;
constexpr uint8_t kLastSequenceParam = 0x3F;  // 20h..2Fh intermediates, 30h..3Fh parameters
constexpr uint8_t kFirstFinal = 0x40;
constexpr uint8_t kFirstPrivateMarker = 0x3C;  // < = > ?
// What the PC's screen shows for a typed character that has no glyph near it (CJK, emoji).
constexpr uint8_t kNoGlyphChar = '?';

// Event types of the kitty protocol (the sub-parameter after the modifiers), and the event of
// encodings that never report a release.
constexpr uint32_t kEventStroke = 0;
constexpr uint32_t kEventPress = 1;
constexpr uint32_t kEventRelease = 3;

// Bracketed paste (private mode 2004): CSI 200 ~ before the pasted text, CSI 201 ~ behind it.
constexpr uint32_t kPasteStart = 200;
constexpr uint32_t kPasteEnd = 201;

struct Key {
  uint8_t scan = 0;
  bool extended = false;
  uint8_t mods = 0;  // modifiers the key implies (Shift-Tab)
};

// The US layout: which key, with or without Shift, types each printable character.
struct KeyRow {
  uint8_t first_scan;
  const char* plain;
  const char* shifted;
};
constexpr KeyRow kUsRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {scan::kSpace, " ", " "},
};

constexpr std::array<Key, 128> BuildUsLayout() {
  std::array<Key, 128> keys{};
  for (const KeyRow& row : kUsRows) {
    for (int i = 0; row.shifted[i] != 0; ++i) {
      keys[static_cast<uint8_t>(row.shifted[i])] = {static_cast<uint8_t>(row.first_scan + i),
                                                    false, kModLeftShift};
    }
    for (int i = 0; row.plain[i] != 0; ++i) {
      keys[static_cast<uint8_t>(row.plain[i])] = {static_cast<uint8_t>(row.first_scan + i),
                                                  false, 0};
    }
  }
  return keys;
}
constexpr std::array<Key, 128> kUsLayout = BuildUsLayout();

// Control bytes: Ctrl and the letter, except the ones that are keys of their own.
constexpr std::array<Key, 32> BuildControlKeys() {
  std::array<Key, 32> keys{};
  keys[0x00] = {scan::kDigit2, false, kModCtrl};  // Ctrl-@
  for (int c = 1; c <= 26; ++c) keys[c] = {kUsLayout['a' + c - 1].scan, false, kModCtrl};
  keys[0x09] = {scan::kTab, false, 0};
  keys[0x0D] = {scan::kEnter, false, 0};
  keys[0x1B] = {scan::kEsc, false, 0};
  keys[0x1C] = {scan::kBackslash, false, kModCtrl};
  keys[0x1D] = {scan::kRightBracket, false, kModCtrl};
  keys[0x1E] = {scan::kDigit6, false, kModCtrl};
  keys[0x1F] = {scan::kMinus, false, kModCtrl};
  return keys;
}
constexpr std::array<Key, 32> kControlKeys = BuildControlKeys();
// DEL is what a terminal's Backspace sends; 08h is Ctrl-H.
constexpr Key kBackspaceKey = {scan::kBackspace, false, 0};

struct FinalKey {
  uint8_t final_byte;
  Key key;
};
constexpr Key Grey(uint8_t scan) { return {scan, true, 0}; }
constexpr Key Plain(uint8_t scan) { return {scan, false, 0}; }

// CSI [1;mods] letter.
constexpr FinalKey kCsiLetterKeys[] = {
    {'A', Grey(scan::kKeypad8)}, {'B', Grey(scan::kKeypad2)}, {'C', Grey(scan::kKeypad6)},
    {'D', Grey(scan::kKeypad4)}, {'E', Plain(scan::kKeypad5)}, {'F', Grey(scan::kKeypad1)},
    {'H', Grey(scan::kKeypad7)}, {'P', Plain(scan::kF1)},      {'Q', Plain(scan::kF1 + 1)},
    {'R', Plain(scan::kF1 + 2)}, {'S', Plain(scan::kF1 + 3)},
    {'Z', {scan::kTab, false, kModLeftShift}},  // back tab
};

// SS3 letter: cursor keys and F1-F4, and the application keypad.
constexpr FinalKey kSs3Keys[] = {
    {'A', Grey(scan::kKeypad8)},   {'B', Grey(scan::kKeypad2)},  {'C', Grey(scan::kKeypad6)},
    {'D', Grey(scan::kKeypad4)},   {'E', Plain(scan::kKeypad5)}, {'F', Grey(scan::kKeypad1)},
    {'H', Grey(scan::kKeypad7)},   {'P', Plain(scan::kF1)},      {'Q', Plain(scan::kF1 + 1)},
    {'R', Plain(scan::kF1 + 2)},   {'S', Plain(scan::kF1 + 3)},  {'I', Plain(scan::kTab)},
    {'M', Grey(scan::kEnter)},     {'X', Plain(scan::kEquals)},  {'j', Plain(scan::kKeypadStar)},
    {'k', Plain(scan::kKeypadPlus)}, {'l', Plain(scan::kKeypadDot)},
    {'m', Plain(scan::kKeypadMinus)}, {'n', Plain(scan::kKeypadDot)}, {'o', Grey(scan::kSlash)},
    {'p', Plain(scan::kKeypad0)},  {'q', Plain(scan::kKeypad1)}, {'r', Plain(scan::kKeypad2)},
    {'s', Plain(scan::kKeypad3)},  {'t', Plain(scan::kKeypad4)}, {'u', Plain(scan::kKeypad5)},
    {'v', Plain(scan::kKeypad6)},  {'w', Plain(scan::kKeypad7)}, {'x', Plain(scan::kKeypad8)},
    {'y', Plain(scan::kKeypad9)},
};

struct CodeKey {
  uint32_t code;
  Key key;
};

// CSI number [;mods] ~ (VT220 editing keys and function keys; 7 and 8 from rxvt).
constexpr CodeKey kTildeKeys[] = {
    {1, Grey(scan::kKeypad7)},  {2, Grey(scan::kKeypad0)},  {3, Grey(scan::kKeypadDot)},
    {4, Grey(scan::kKeypad1)},  {5, Grey(scan::kKeypad9)},  {6, Grey(scan::kKeypad3)},
    {7, Grey(scan::kKeypad7)},  {8, Grey(scan::kKeypad1)},  {11, Plain(scan::kF1)},
    {12, Plain(scan::kF1 + 1)}, {13, Plain(scan::kF1 + 2)}, {14, Plain(scan::kF1 + 3)},
    {15, Plain(scan::kF1 + 4)}, {17, Plain(scan::kF1 + 5)}, {18, Plain(scan::kF1 + 6)},
    {19, Plain(scan::kF1 + 7)}, {20, Plain(scan::kF1 + 8)}, {21, Plain(scan::kF1 + 9)},
    {23, Plain(scan::kF11)},    {24, Plain(scan::kF12)},    {57427, Plain(scan::kKeypad5)},
};

// Kitty key codes of the keys that type no character, sorted by code. The host's Num Lock
// decides what the number pad means (57399.. digits, 57417.. cursor keys), so the cursor keys
// are sent as the grey ones and Num Lock itself is not passed on: the BIOS keeps its Num Lock
// on from boot and both meanings come out right whatever the two states were at the start.
constexpr uint32_t kKittyPause = 57362;
constexpr CodeKey kKittyKeys[] = {
    {9, Plain(scan::kTab)},           {13, Plain(scan::kEnter)},
    {27, Plain(scan::kEsc)},          {127, Plain(scan::kBackspace)},
    {57358, Plain(scan::kCapsLock)},  {57359, Plain(scan::kScrollLock)},
    {57399, Plain(scan::kKeypad0)},   {57400, Plain(scan::kKeypad1)},
    {57401, Plain(scan::kKeypad2)},   {57402, Plain(scan::kKeypad3)},
    {57403, Plain(scan::kKeypad4)},   {57404, Plain(scan::kKeypad5)},
    {57405, Plain(scan::kKeypad6)},   {57406, Plain(scan::kKeypad7)},
    {57407, Plain(scan::kKeypad8)},   {57408, Plain(scan::kKeypad9)},
    {57409, Plain(scan::kKeypadDot)}, {57410, Grey(scan::kSlash)},
    {57411, Plain(scan::kKeypadStar)}, {57412, Plain(scan::kKeypadMinus)},
    {57413, Plain(scan::kKeypadPlus)}, {57414, Grey(scan::kEnter)},
    {57415, Plain(scan::kEquals)},    {57416, Plain(scan::kKeypadDot)},
    {57417, Grey(scan::kKeypad4)},    {57418, Grey(scan::kKeypad6)},
    {57419, Grey(scan::kKeypad8)},    {57420, Grey(scan::kKeypad2)},
    {57421, Grey(scan::kKeypad9)},    {57422, Grey(scan::kKeypad3)},
    {57423, Grey(scan::kKeypad7)},    {57424, Grey(scan::kKeypad1)},
    {57425, Grey(scan::kKeypad0)},    {57426, Grey(scan::kKeypadDot)},
    {57427, Plain(scan::kKeypad5)},   {57441, Plain(scan::kLeftShift)},
    {57442, Plain(scan::kCtrl)},      {57443, Plain(scan::kAlt)},
    {57447, Plain(scan::kRightShift)}, {57448, Grey(scan::kCtrl)},
    {57449, Grey(scan::kAlt)},
};

constexpr bool SortedByCode(const CodeKey* first, const CodeKey* last) {
  return std::is_sorted(first, last,
                        [](const CodeKey& a, const CodeKey& b) { return a.code < b.code; });
}
static_assert(SortedByCode(std::begin(kTildeKeys), std::end(kTildeKeys)));
static_assert(SortedByCode(std::begin(kKittyKeys), std::end(kKittyKeys)));

template <size_t N>
const Key* FindFinal(const FinalKey (&table)[N], uint8_t final_byte) {
  for (const FinalKey& k : table) {
    if (k.final_byte == final_byte) return &k.key;
  }
  return nullptr;
}

template <size_t N>
const Key* FindCode(const CodeKey (&table)[N], uint32_t code) {
  auto it = std::lower_bound(std::begin(table), std::end(table), code,
                             [](const CodeKey& k, uint32_t c) { return k.code < c; });
  return it != std::end(table) && it->code == code ? &it->key : nullptr;
}

const Key* UsKey(uint32_t c) {
  if (c < kFirstPrintable || c > kLastPrintable) return nullptr;
  return &kUsLayout[c];
}

// Kitty numbers the keys that type nothing (locks, media keys) in the private use area.
bool IsKittyFunctionalKey(uint32_t code) {
  constexpr uint32_t kFirstPrivateUse = 0xE000, kLastPrivateUse = 0xF8FF;
  return code >= kFirstPrivateUse && code <= kLastPrivateUse;
}

// The modifier parameter of xterm and kitty: 1 + bits (1 Shift, 2 Alt, 4 Ctrl).
uint8_t ModsFromParam(uint32_t param) {
  constexpr uint32_t kShiftBit = 1, kAltBit = 2, kCtrlBit = 4;
  uint32_t bits = param > 0 ? param - 1 : 0;
  return static_cast<uint8_t>(((bits & kShiftBit) ? kModLeftShift : 0) |
                              ((bits & kAltBit) ? kModAlt : 0) |
                              ((bits & kCtrlBit) ? kModCtrl : 0));
}

}  // namespace

// Numeric parameters of a sequence: up to four, each with up to four ":" sub-parameters.
struct KeyDecoder::Params {
  static constexpr int kMax = 4;
  static constexpr int kMaxSub = 4;
  uint32_t v[kMax][kMaxSub] = {};
  uint8_t subs[kMax] = {};
  int count = 0;
  uint8_t marker = 0;  // private marker: < = > ?
  bool intermediate = false;

  // A parameter, or `fallback` when it is absent or empty.
  uint32_t Get(int i, int j, uint32_t fallback) const {
    return i < count && j < subs[i] && v[i][j] != 0 ? v[i][j] : fallback;
  }
};

void KeyDecoder::Feed(const uint8_t* data, size_t n, std::vector<KeyInput>& out) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = data[i];
    // Keys completed by a byte inside a bracketed paste are pasted text.
    bool in_paste = pasting_;
    size_t first_new = out.size();
    switch (state_) {
      case State::kGround: Ground(b, out); break;
      case State::kEscape: Escape(b, out); break;
      case State::kCsi:
      case State::kSs3: Sequence(b, out); break;
      case State::kLinuxFunction: LinuxFunction(b, out); break;
      case State::kUtf8: Utf8(b, out); break;
      case State::kString: String(b); break;
    }
    if (in_paste) {
      for (size_t k = first_new; k < out.size(); ++k) out[k].origin = KeyOrigin::kPasted;
    }
  }
}

bool KeyDecoder::EscapePending() const {
  return state_ == State::kEscape || state_ == State::kCsi || state_ == State::kSs3 ||
         state_ == State::kLinuxFunction;
}

void KeyDecoder::FlushEscape(std::vector<KeyInput>& out) {
  if (state_ == State::kEscape) {
    EmitPendingEscape(out);
    EmitByte(kEscByte, 0, out);
  } else if ((state_ == State::kCsi || state_ == State::kSs3) && seq_len_ == 0) {
    // ESC [ or ESC O alone: Alt and that key (after an Esc when the ESC was doubled).
    EmitPendingEscape(out);
    EmitByte(state_ == State::kCsi ? '[' : 'O', kModAlt, out);
  }
  if (EscapePending()) Reset();
}

void KeyDecoder::Reset() {
  state_ = State::kGround;
  alt_ = false;
  double_escape_ = false;
  seq_len_ = 0;
  seq_overflow_ = false;
}

void KeyDecoder::EmitPendingEscape(std::vector<KeyInput>& out) {
  if (double_escape_) out.push_back({.kind = Kind::kStroke, .scan = scan::kEsc});
  double_escape_ = false;
}

void KeyDecoder::Ground(uint8_t b, std::vector<KeyInput>& out) {
  constexpr uint8_t kLead2 = 0xC2, kLead3 = 0xE0, kLead4 = 0xF0, kLastLead = 0xF4;
  if (b == kEscByte) {
    state_ = State::kEscape;
    alt_ = false;
    double_escape_ = false;
  } else if (b <= kDelByte) {
    EmitByte(b, 0, out);
  } else if (b >= kLead2 && b <= kLastLead) {
    utf8_length_ = b < kLead3 ? 2 : b < kLead4 ? 3 : 4;
    utf8_needed_ = static_cast<uint8_t>(utf8_length_ - 1);
    utf8_value_ = b & (0x7F >> utf8_length_);
    state_ = State::kUtf8;
  }  // stray continuation bytes and invalid leads are dropped
}

void KeyDecoder::Escape(uint8_t b, std::vector<KeyInput>& out) {
  if (b == '[' || b == 'O') {
    state_ = b == '[' ? State::kCsi : State::kSs3;
    alt_ = double_escape_;  // ESC ESC [ ... is Alt and the key
    seq_len_ = 0;
    seq_overflow_ = false;
  } else if (b == 'P' && late_cursor_answer_ && awaiting_answers_ && !double_escape_) {
    state_ = State::kString;  // a late answer to the cursor style query
    seq_len_ = 0;
    string_escape_ = false;
  } else if (b == kEscByte) {
    EmitPendingEscape(out);
    double_escape_ = true;
  } else if (b > kDelByte) {
    // Alt gives no UTF-8 characters: the ESC was the Esc key.
    EmitPendingEscape(out);
    EmitByte(kEscByte, 0, out);
    Reset();
    Ground(b, out);
  } else {
    EmitPendingEscape(out);
    EmitByte(b, kModAlt, out);
    Reset();
  }
}

void KeyDecoder::Sequence(uint8_t b, std::vector<KeyInput>& out) {
  if (b >= kFirstPrintable && b <= kLastSequenceParam) {
    if (seq_len_ < seq_.size()) {
      seq_[seq_len_++] = b;
    } else {
      seq_overflow_ = true;
    }
    return;
  }
  if (b < kFirstFinal || b > kLastPrintable) {
    // A control byte or ESC inside a sequence ends it unfinished; the byte counts on its own.
    Reset();
    Ground(b, out);
    return;
  }
  State kind = state_;
  state_ = State::kGround;
  if (!seq_overflow_) {
    if (kind == State::kCsi) {
      DispatchCsi(b, out);
    } else {
      DispatchSs3(b, out);
    }
  }
  if (state_ == State::kGround) Reset();
}

// A DCS string is dropped whole, up to its terminator (ESC \ or BEL); one that runs on past
// any answer's length was not one, and what follows counts again.
void KeyDecoder::String(uint8_t b) {
  constexpr uint8_t kBel = 0x07;
  if ((string_escape_ && b == '\\') || b == kBel || ++seq_len_ > kMaxSequence) {
    Reset();
    return;
  }
  string_escape_ = b == kEscByte;
}

void KeyDecoder::LinuxFunction(uint8_t b, std::vector<KeyInput>& out) {
  // The Linux console's F1-F5: ESC [ [ A .. ESC [ [ E.
  bool alt = alt_;
  Reset();
  if (b >= 'A' && b <= 'E') {
    EmitKey(static_cast<uint8_t>(scan::kF1 + (b - 'A')), false, alt ? kModAlt : 0, kEventStroke,
            out);
  } else if (b < kFirstPrintable || b > kLastPrintable) {
    Ground(b, out);
  }
}

void KeyDecoder::Utf8(uint8_t b, std::vector<KeyInput>& out) {
  constexpr uint8_t kContinuationMask = 0xC0, kContinuation = 0x80, kPayload = 0x3F;
  if ((b & kContinuationMask) != kContinuation) {
    state_ = State::kGround;  // the character broke off: drop it, keep the byte
    Ground(b, out);
    return;
  }
  utf8_value_ = (utf8_value_ << 6) | (b & kPayload);
  if (--utf8_needed_ > 0) return;
  state_ = State::kGround;
  constexpr char32_t kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
  constexpr char32_t kSurrogateFirst = 0xD800, kSurrogateLast = 0xDFFF, kLastCodePoint = 0x10FFFF;
  char32_t c = utf8_value_;
  bool valid = c >= kMinForLength[utf8_length_] && c <= kLastCodePoint &&
               (c < kSurrogateFirst || c > kSurrogateLast);
  if (valid) EmitText(c, out);
}

bool KeyDecoder::ParseParams(Params& p) const {
  size_t i = 0;
  if (seq_len_ > 0 && seq_[0] >= kFirstPrivateMarker && seq_[0] <= kLastSequenceParam) {
    p.marker = seq_[i++];
  }
  constexpr uint32_t kSaturate = 10'000'000;
  int param = 0, sub = 0;
  bool any = false;
  for (; i < seq_len_; ++i) {
    uint8_t b = seq_[i];
    if (b >= '0' && b <= '9') {
      if (param < Params::kMax && sub < Params::kMaxSub) {
        uint32_t& v = p.v[param][sub];
        v = std::min(v * 10 + (b - '0'), kSaturate);
        p.subs[param] = static_cast<uint8_t>(std::max<int>(p.subs[param], sub + 1));
      }
      any = true;
    } else if (b == ':') {
      ++sub;
      any = true;
    } else if (b == ';') {
      ++param;
      sub = 0;
      any = true;
    } else if (b < '0') {
      p.intermediate = true;
    } else {
      return false;  // a marker in the middle
    }
  }
  p.count = any ? std::min(param + 1, Params::kMax) : 0;
  return true;
}

void KeyDecoder::DispatchCsi(uint8_t final_byte, std::vector<KeyInput>& out) {
  Params p;
  if (!ParseParams(p)) return;
  if (p.marker == '?') {
    if (!awaiting_answers_) return;  // not an answer to a query of ours
    if (final_byte == 'u') {
      kitty_supported_ = true;
      kitty_flags_ = p.Get(0, 0, 0);
    } else if (final_byte == 'c') {
      device_attributes_seen_ = true;
      awaiting_answers_ = false;
    }
    return;
  }
  if (p.marker != 0 || p.intermediate) return;
  if (final_byte == 'R' && p.count == 2 && late_cursor_answer_ && awaiting_answers_) {
    late_cursor_answer_ = false;
    return;
  }
  uint32_t mods = p.Get(1, 0, 1), event = p.Get(1, 1, kEventPress);
  const Key* key = nullptr;
  if (final_byte == 'u') {
    DispatchKitty(p, p.Get(0, 0, 0), out);
    return;
  } else if (final_byte == '~') {
    constexpr uint32_t kModifyOtherKeys = 27;  // xterm: CSI 27 ; mods ; code ~
    if (p.count == 1 && (p.Get(0, 0, 0) == kPasteStart || p.Get(0, 0, 0) == kPasteEnd)) {
      pasting_ = p.Get(0, 0, 0) == kPasteStart;
      return;
    }
    if (p.Get(0, 0, 0) == kModifyOtherKeys && p.count >= 3) {
      Params other;
      other.count = 2;
      other.subs[0] = other.subs[1] = 1;
      other.v[0][0] = p.Get(2, 0, 0);
      other.v[1][0] = mods;
      DispatchKitty(other, other.v[0][0], out);
      return;
    }
    key = FindCode(kTildeKeys, p.Get(0, 0, 0));
  } else if (final_byte == '[' && p.count == 0) {
    state_ = State::kLinuxFunction;
    return;
  } else {
    key = FindFinal(kCsiLetterKeys, final_byte);
  }
  if (key) EmitKey(key->scan, key->extended, key->mods | ModsFromParam(mods), event, out);
}

void KeyDecoder::DispatchSs3(uint8_t final_byte, std::vector<KeyInput>& out) {
  Params p;
  if (!ParseParams(p) || p.marker != 0 || p.intermediate) return;
  // The modifier comes alone (ESC O 5 P) or behind a 1 (ESC O 1 ; 5 P).
  uint32_t mods = p.count >= 2 ? p.Get(1, 0, 1) : p.Get(0, 0, 1);
  if (const Key* key = FindFinal(kSs3Keys, final_byte)) {
    EmitKey(key->scan, key->extended, key->mods | ModsFromParam(mods), kEventStroke, out);
  }
}

void KeyDecoder::DispatchKitty(const Params& p, uint32_t code, std::vector<KeyInput>& out) {
  uint32_t mods_param = p.Get(1, 0, 1), event = p.Get(1, 1, kEventPress);
  uint8_t mods = ModsFromParam(mods_param);
  if (code == kKittyPause) {
    // Ctrl-Pause is Ctrl-Break (E0 46); Pause alone has no make code of this form.
    if (mods & kModCtrl) EmitKey(scan::kScrollLock, true, mods, event, out);
    return;
  }
  if (const Key* key = FindCode(kKittyKeys, code)) {
    EmitKey(key->scan, key->extended, mods, event, out);
    return;
  }
  if (event == kEventRelease) {
    if (TakeHeldText(code)) return;
    if (const Key* key = UsKey(code)) EmitKey(key->scan, false, 0, event, out);
    return;
  }
  // The text the key typed (kitty's third parameter), when the terminal reports it.
  char32_t text[Params::kMaxSub] = {};
  int text_count = 0;
  for (int j = 0; j < Params::kMaxSub; ++j) {
    if (uint32_t t = p.Get(2, j, 0)) text[text_count++] = t;
  }
  const Key* key = UsKey(code);
  if (key) {
    // The key's own scan code unless the user's layout typed something a US keyboard
    // would not give on that key (Shift-7 is "/" in Germany, AltGr-Q is "@").
    const Key* typed = text_count == 1 ? UsKey(text[0]) : nullptr;
    if (text_count == 0 || (typed && typed->scan == key->scan)) {
      EmitKey(key->scan, false, static_cast<uint8_t>(key->mods | mods), event, out);
      return;
    }
  } else if (text_count == 0 && code > kDelByte && !IsKittyFunctionalKey(code)) {
    text[text_count++] = code;  // a key of a national layout that types its own letter
  }
  for (int j = 0; j < text_count; ++j) EmitText(text[j], out);
  if (text_count > 0 && kitty_active_) HoldText(code);
}

void KeyDecoder::EmitKey(uint8_t scan, bool extended, uint8_t mods, uint32_t event,
                         std::vector<KeyInput>& out) {
  if (kitty_active_ && event != kEventStroke) {
    Kind kind = event == kEventRelease ? Kind::kRelease : Kind::kPress;
    out.push_back({.kind = kind, .scan = scan, .extended = extended});
    return;
  }
  if (event == kEventRelease) return;
  if (alt_) mods |= kModAlt;
  out.push_back({.kind = Kind::kStroke, .scan = scan, .extended = extended, .mods = mods});
}

void KeyDecoder::EmitByte(uint8_t b, uint8_t mods, std::vector<KeyInput>& out) {
  const Key* key = b < kControlKeys.size() ? &kControlKeys[b]
                   : b == kDelByte          ? &kBackspaceKey
                                            : UsKey(b);
  out.push_back({.kind = Kind::kStroke, .scan = key->scan,
                 .mods = static_cast<uint8_t>(key->mods | mods)});
}

void KeyDecoder::EmitText(char32_t c, std::vector<KeyInput>& out) {
  if (c < kFirstPrintable) return;
  KeyInput key{.kind = Kind::kChar};
  if (int code = UnicodeToCp437(c); code > 0) {
    key.ch = static_cast<uint8_t>(code);
  } else {
    // The PC lacks it: its nearest glyph for the PC's screen, the exact character beside it.
    int nearest = NearestCp437(c);
    key.ch = static_cast<uint8_t>(nearest >= kFirstPrintable ? nearest : kNoGlyphChar);
    std::string utf8;
    AppendUtf8(utf8, c);
    key.text_size = static_cast<uint8_t>(std::min(utf8.size(), key.text.size()));
    std::copy_n(utf8.begin(), key.text_size, key.text.begin());
  }
  out.push_back(key);
}

bool KeyDecoder::TakeHeldText(uint32_t code) {
  auto it = std::find(held_texts_.begin(), held_texts_.end(), code);
  if (it == held_texts_.end()) return false;
  *it = 0;
  return true;
}

void KeyDecoder::HoldText(uint32_t code) {
  if (std::find(held_texts_.begin(), held_texts_.end(), code) != held_texts_.end()) return;
  held_texts_[next_held_] = code;
  next_held_ = (next_held_ + 1) % held_texts_.size();
}

}  // namespace qel
