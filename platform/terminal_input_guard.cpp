/*
 * Filters the byte stream bound for the terminal emulator and returns the caller's own bytes as
 * long as nothing has to change, going over to a copy at the first change. `Filter` collects UTF-8
 * characters until they are whole, passes plain ASCII in runs and hands the rest to `Step`, the
 * state machine for escapes and control sequences. A final byte leads on to `EndEscape` or
 * `EndControlSequence`, which follow the modes and leave any bytes to add in `extra_`; `Filter`
 * puts these right after the byte. `Follow` drives the same machine without changing its input.
 * The state lasts from call to call, so bytes must come through the two in the order in which the
 * emulator gets them.
 */
#include "platform/terminal_input_guard.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_runs.h"
#include "platform/types.h"

namespace qel {
namespace {

constexpr unsigned char kEsc = 0x1B, kCan = 0x18, kSub = 0x1A, kShiftOut = 0x0E, kShiftIn = 0x0F;
constexpr unsigned char kCsiIntroducer = '[';
// Separators are counted, not parameters: fifteen of them reach index 15, the last of
// `parameters_`.
constexpr int kMaxSeparators = 15;  // sixteen parameters
// Caps the value at every digit, so a long row of digits cannot overflow: the largest step is
// 99999 * 10 + 9.
constexpr long kMaxParameterValue = 99999;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
// CAN makes the parser give up a sequence. It is needed when a final byte is dropped, because the
// bytes before it have already been passed on.
constexpr std::string_view kCancel = "\x18";
// The position in the string is the number of the set; in the next string it is one less, as that
// starts at G1.
constexpr std::string_view kDesignators94 = "()*+";  // ESC ( F ... ESC + F: G0..G3
constexpr std::string_view kDesignators96 = "-./";   // ESC - F ... ESC / F: G1..G3
constexpr char kAsciiSet = 'B';
constexpr long kSideMarginsMode = 69, kAlternateScreenMode = 47, kColumnMode = 3;
constexpr long kAlternateScreenOnlyMode = 1047;
constexpr long kSaveCursorMode = 1048, kSaveCursorAlternateMode = 1049;  // save as ESC 7 does
constexpr long kRenditionReset = 0, kDim = 2, kConcealed = 8, kNormalIntensity = 22, kRevealed = 28;
constexpr long kFirstFont = 10, kLastFont = 19;
constexpr long kEraseSavedLines = 3;  // CSI 3 J
constexpr long kColourForeground = 38, kColourBackground = 48, kColourUnderline = 58;
constexpr long kColourIndexed = 5, kColourRgb = 2;

bool IsFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(unsigned char c) { return c == ';' || c == ':'; }
bool IsLeader(unsigned char c) { return c >= 0x3C && c <= 0x3F; }
bool IsIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool IsHigh(unsigned char c) { return c >= 0x80; }
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
// Bytes the machine must see even outside sequences.
bool Matters(unsigned char c) { return c == kEsc || c == kShiftOut || c == kShiftIn || IsHigh(c); }

// How many bytes from `bytes` on do not matter, eight at a time where none does.
size_t MattersFreeRun(const char* bytes, size_t n) {
  using byte_runs::HasByte;
  using byte_runs::kHighBits;
  using byte_runs::kOnes;
  auto word_may_matter = [](uint64_t x) {
    // SO and SI are the bytes that read as SI with bit 0 set.
    return (x & kHighBits) != 0 || HasByte(x, kEsc) || HasByte(x | kOnes, kShiftIn);
  };
  // The two tests must agree: a byte that `Matters` picks but the word test misses could be passed
  // over unseen.
  return byte_runs::RunLength(bytes, n, word_may_matter, Matters);
}

// Continuation bytes a lead byte announces; 0 for a byte that starts no character.
int ContinuationsOf(unsigned char c) {
  // C0h and C1h could only start overlong forms and F5h and up lie beyond U+10FFFF, so they count
  // as stray bytes, like a continuation byte without a lead.
  if (c >= 0xC2 && c <= 0xDF) return 1;
  if (c >= 0xE0 && c <= 0xEF) return 2;
  if (c >= 0xF0 && c <= 0xF4) return 3;
  return 0;
}

// Expects a complete character, whose second byte is at least 80h already, so only the upper end
// is tested.
bool IsC1Control(std::string_view character) {
  return character.size() == 2 && static_cast<unsigned char>(character[0]) == 0xC2 &&
         static_cast<unsigned char>(character[1]) <= 0x9F;
}

}  // namespace

std::string_view TerminalInputGuard::Filter(std::string_view data) {
  bool copying = false;
  // Takes over the first `upto` bytes unchanged. Only the first call in a write has an effect;
  // from then on each branch must append what it keeps.
  auto start_copy = [&](size_t upto) {
    if (copying) return;
    copy_.assign(data.data(), upto);
    copying = true;
  };
  // Where the unfinished character started in `data`; npos: in an earlier write.
  size_t character_start = std::string_view::npos;
  size_t i = 0;
  while (i < data.size()) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (needed_ > 0) {
      if (IsContinuation(c)) {
        pending_ += static_cast<char>(c);
        if (--needed_ == 0) {
          // A character that lies wholly in `data` can stay where it is. One begun in an earlier
          // write was held back then, so all its bytes must now go out from `pending_`.
          bool in_place = !copying && character_start != std::string_view::npos;
          if (IsC1Control(pending_)) {
            // Copying only up to the lead byte drops the control; in a copy already begun nothing
            // has to be taken out, since pending bytes are not in it.
            start_copy(character_start == std::string_view::npos ? 0 : character_start);
          } else if (!in_place) {
            start_copy(0);
            copy_ += pending_;
          }
          pending_.clear();
        }
        ++i;
        continue;
      }
      // Broken off: one replacement where the character stood, then this byte as it is.
      start_copy(character_start == std::string_view::npos ? 0 : character_start);
      // Control then falls through with `needed_` at 0, so the byte may itself be an ESC or a new
      // lead byte. E2h 82h `A` becomes EFh BFh BDh `A`.
      copy_ += kReplacement;
      pending_.clear();
      needed_ = 0;
    }
    if (IsHigh(c)) {
      if (int n = ContinuationsOf(c)) {
        needed_ = n;
        pending_.assign(1, static_cast<char>(c));
        character_start = i;
      } else {
        start_copy(i);
        copy_ += kReplacement;
      }
      ++i;
      continue;
    }
    if (state_ == State::kOther && !Matters(c)) {
      // ASCII outside sequences passes as it is, up to the next byte that matters.
      size_t next = i + 1 + MattersFreeRun(data.data() + i + 1, data.size() - i - 1);
      if (copying) copy_.append(data.data() + i, next - i);
      i = next;
      continue;
    }
    Verdict verdict = Step(c);
    if (verdict == Verdict::kKeep && extra_.empty()) {
      if (copying) copy_ += static_cast<char>(c);
    } else {
      // The copy stops before this byte, because a dropped byte must not be in it and a kept one
      // is added next, ahead of `extra_`.
      start_copy(i);
      if (verdict == Verdict::kKeep) copy_ += static_cast<char>(c);
      copy_ += extra_;
      extra_.clear();
    }
    ++i;
  }
  // Holds back the unfinished character: the result ends before its lead byte, or is empty if the
  // whole write only continued it.
  if (needed_ > 0) start_copy(character_start == std::string_view::npos ? 0 : character_start);
  return copying ? std::string_view(copy_) : data;
}

// Verdicts are ignored since the bytes go out unchanged, and `extra_` is cleared so that the next
// `Filter` does not add it to the program's output.
void TerminalInputGuard::Follow(std::string_view data) {
  for (char ch : data) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (!IsHigh(c)) Step(c);
  }
  extra_.clear();
}

// Leaves `saved_lines_erased_` alone, so an erase not yet taken is still reported.
void TerminalInputGuard::Reset() {
  pending_.clear();
  needed_ = 0;
  state_ = State::kOther;
  ResetModes();
}

void TerminalInputGuard::ResetModes() {
  for (int g = 0; g < kCharacterSets; ++g) sets_[g] = {kDesignators94[g], kAsciiSet};
  gl_set_ = 0;
  font_ = 0;
  side_margins_ = false;
  application_keypad_ = false;
  alternate_screen_ = false;
  // Comes last, so that ESC 8 without an earlier ESC 7 goes back to these defaults.
  saved_ = {sets_, gl_set_, font_};
}

// Decides on one byte. ESC, CAN and SUB are tested before the state because they break off
// whatever is open.
TerminalInputGuard::Verdict TerminalInputGuard::Step(unsigned char c) {
  if (c == kEsc) {
    state_ = State::kEscape;
    escape_intermediate_ = 0;
    return Verdict::kKeep;
  }
  if (c == kCan || c == kSub) {
    state_ = State::kOther;
    return Verdict::kKeep;
  }
  if (c == kShiftOut) gl_set_ = 1;
  if (c == kShiftIn) gl_set_ = 0;
  if (c < 0x20) return Verdict::kKeep;  // other controls are obeyed inside sequences too
  if (state_ == State::kEscape) {
    // The parser keeps an escape open over controls, intermediates and bytes from 80h up
    // (checked: ESC ( [ and ESC C4h [ both start a control sequence); a final ends it.
    if (c == kCsiIntroducer) {
      // Everything gathered for the last sequence is cleared here, or its parameters and leader
      // would leak into this one.
      state_ = State::kControlSequence;
      leader_ = intermediate_ = 0;
      separators_ = 0;
      dropping_ = false;
      parameters_.fill(-1);
      sub_parameter_.fill(false);
    } else if (IsIntermediate(c)) {
      // FFh is in neither designator string, so an escape with several intermediates changes no
      // set.
      escape_intermediate_ = escape_intermediate_ == 0 ? c : 0xFF;
    } else if (c >= 0x30 && c <= 0x7E) {
      state_ = State::kOther;
      return EndEscape(c);
    }
    return Verdict::kKeep;
  }
  if (state_ == State::kControlSequence) {
    if (IsFinal(c)) {
      state_ = State::kOther;
      return EndControlSequence(c);
    }
    if (IsSeparator(c)) {
      // From the sixteenth separator on, separators and digits are dropped but the final byte is
      // kept, so the sequence still works with its first sixteen parameters. `separators_` goes on
      // counting and is then no valid index.
      if (++separators_ > kMaxSeparators) {
        dropping_ = true;
        return Verdict::kDrop;
      }
      sub_parameter_[separators_ - 1] = c == ':';
    } else if (IsDigit(c)) {
      if (dropping_) return Verdict::kDrop;
      long& p = parameters_[separators_];
      // The first digit turns -1 into 0 before it is added: `12` goes -1, 1, 12.
      p = std::min(kMaxParameterValue, std::max(p, 0L) * 10 + (c - '0'));
    } else if (IsLeader(c)) {
      if (dropping_) return Verdict::kDrop;
      // A leader counts only before the first digit or separator.
      if (separators_ == 0 && parameters_[0] < 0) leader_ = c;
    } else if (IsIntermediate(c)) {
      intermediate_ = c;
    }
  }
  return Verdict::kKeep;
}

TerminalInputGuard::Verdict TerminalInputGuard::EndEscape(unsigned char final) {
  unsigned char in = escape_intermediate_;
  if (in == 0) {
    switch (final) {
      case '7': SaveCursor(); break;
      case '8': RestoreCursor(); break;
      case 'c': ResetModes(); break;
      case 'n': gl_set_ = 2; break;
      case 'o': gl_set_ = 3; break;
      case '=': application_keypad_ = true; break;
      case '>': application_keypad_ = false; break;
      default: break;
    }
  } else if (size_t g = kDesignators94.find(static_cast<char>(in)); g != std::string_view::npos) {
    sets_[g] = {static_cast<char>(in), static_cast<char>(final)};
  } else if (size_t g96 = kDesignators96.find(static_cast<char>(in)); g96 != std::string_view::npos) {
    sets_[g96 + 1] = {static_cast<char>(in), static_cast<char>(final)};
  }
  return Verdict::kKeep;
}

// An omitted parameter gives the default, but a written 0 is returned as 0. An index past the end
// is allowed, which `FollowRendition` relies on when it looks ahead.
long TerminalInputGuard::Parameter(int i, long if_default) const {
  if (i > separators_ || i >= kMaxParameters || parameters_[i] < 0) return if_default;
  return parameters_[i];
}

TerminalInputGuard::Verdict TerminalInputGuard::EndControlSequence(unsigned char final) {
  if (leader_ == 0 && intermediate_ == 0) {
    switch (final) {
      case 'r': {  // a region needs two lines at least
        long top = std::max(1L, Parameter(0, 1));
        long bottom = Parameter(1, 0);
        if (bottom <= 0 || bottom > kScreenRows) bottom = kScreenRows;
        // `CSI r` gives 1 and the last row and passes; `CSI 5;5r` and `CSI 5;3r` are refused.
        if (top < bottom) return Verdict::kKeep;
        extra_ = kCancel;
        return Verdict::kDrop;
      }
      case 's':
        if (side_margins_) return Verdict::kKeep;
        // The literal is split because `\x1b7` would be read as a single hex escape.
        extra_ = std::string(kCancel) + "\x1b" "7";
        SaveCursor();
        return Verdict::kDrop;
      case 'u':
        extra_ = std::string(kCancel) + "\x1b" "8";
        // Must follow the assignment to `extra_`: it appends the character sets, which have to
        // come after ESC 8.
        RestoreCursor();
        return Verdict::kDrop;
      case 'm': FollowRendition(); return Verdict::kKeep;
      case 'J':
        if (Parameter(0, 0) != kEraseSavedLines) return Verdict::kKeep;
        // On the alternate screen the sequence is dropped all the same, but no erase is recorded.
        saved_lines_erased_ = saved_lines_erased_ || !alternate_screen_;
        extra_ = kCancel;
        return Verdict::kDrop;
      default: return Verdict::kKeep;
    }
  }
  if (leader_ == '?' && intermediate_ == 0 && (final == 'h' || final == 'l')) {
    bool set = final == 'h';
    // One sequence can switch several modes, so each stored parameter is looked at; the bound is
    // needed because `separators_` also counts dropped ones.
    for (int i = 0; i <= std::min(separators_, kMaxParameters - 1); ++i) {
      long mode = Parameter(i, 0);
      if (mode == kSideMarginsMode) side_margins_ = set;
      if (mode == kAlternateScreenMode) extra_ += set ? "\x1b[?1047h" : "\x1b[?1047l";
      if (mode == kAlternateScreenMode || mode == kAlternateScreenOnlyMode || mode == kSaveCursorAlternateMode) {
        alternate_screen_ = set;
      }
      if (mode == kColumnMode) extra_ += "\x1b[r\x1b[2J\x1b[H";
      if (mode == kSaveCursorMode || mode == kSaveCursorAlternateMode) {
        if (set) {
          SaveCursor();
        } else {
          RestoreCursor();
        }
      }
    }
    return Verdict::kKeep;
  }
  return Verdict::kKeep;
}

// Follows the pen's dim and concealed state through a rendition sequence, and sends the font
// that carries them when the emulator's differs.
void TerminalInputGuard::FollowRendition() {
  // `wanted` is the font that dim and concealed call for, `emulator` the one its pen will hold
  // after this sequence. `CSI 2m` from font 0 ends with 1 and 0, so `CSI 11m` is added; `CSI 15m`
  // ends with 0 and 5, so `CSI 10m` is.
  int wanted = font_, emulator = font_;
  int count = std::min(separators_ + 1, kMaxParameters);
  for (int i = 0; i < count; ++i) {
    long p = Parameter(i, 0);
    if (p == kColourForeground || p == kColourBackground || p == kColourUnderline) {
      if (sub_parameter_[i]) {
        while (i < count - 1 && sub_parameter_[i]) ++i;
      } else {
        // Steps over the colour's arguments, or the last 2 of `38;5;2` would be taken for dim.
        long kind = Parameter(i + 1, -1);
        i += kind == kColourIndexed ? 2 : kind == kColourRgb ? 4 : 0;
      }
      continue;
    }
    switch (p) {
      // The emulator's own reset clears its font too, so both go to 0 and nothing has to be sent.
      case kRenditionReset: wanted = emulator = 0; break;
      case kDim: wanted |= kDimFontBit; break;
      case kNormalIntensity: wanted &= ~kDimFontBit; break;
      case kConcealed: wanted |= kConcealedFontBit; break;
      case kRevealed: wanted &= ~kConcealedFontBit; break;
      default:
        if (p >= kFirstFont && p <= kLastFont) emulator = static_cast<int>(p - kFirstFont);
        break;
    }
  }
  font_ = wanted;
  if (emulator != wanted) extra_ = "\x1b[1" + std::to_string(wanted) + "m";
}

void TerminalInputGuard::SaveCursor() { saved_ = {sets_, gl_set_, font_}; }

// The emulator restores position and pen (the font with it); the character sets go again.
void TerminalInputGuard::RestoreCursor() {
  for (int g = 0; g < kCharacterSets; ++g) {
    // Sets that already match are skipped, so a restore without changes adds nothing.
    if (sets_[g].intermediate == saved_.sets[g].intermediate && sets_[g].final == saved_.sets[g].final) continue;
    sets_[g] = saved_.sets[g];
    extra_ += '\x1b';
    extra_ += sets_[g].intermediate;
    extra_ += sets_[g].final;
  }
  if (gl_set_ != saved_.gl_set) {
    // Indexed by set number: SI, SO, ESC n and ESC o call G0 to G3 into GL.
    static constexpr const char* kLockingShift[] = {"\x0f", "\x0e", "\x1bn", "\x1bo"};
    gl_set_ = saved_.gl_set;
    extra_ += kLockingShift[gl_set_];
  }
  // Only noted, not sent, since the emulator's own restore brings the font back.
  font_ = saved_.font;
}

}  // namespace qel
