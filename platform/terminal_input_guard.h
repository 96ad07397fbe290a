// Stands between a program's output and the terminal emulator: keeps out the input libvterm
// 0.1.4 cannot take, and mends the sequences it gets wrong. All checked here.
//
// Kept out:
// - parameters beyond the sixteenth of a control sequence: libvterm stores them in an array of
//   16 and writes past its end (seventeen corrupt the terminal, the next byte crashes it);
// - malformed UTF-8: libvterm keeps an unfinished character open over controls, sequences and
//   ASCII text and shows its replacement wherever its decoder next runs, and takes a C1 control
//   (C2h 80h..9Fh) for a character of width -1 that moves the cursor left. Here every broken
//   or stray byte becomes one U+FFFD where it stands, a C1 control in UTF-8 is dropped, and a
//   character cut at the end of a write waits for the next one (or is dropped by `Reset`).
// Mended (as xterm and the PC's ANSI driver do them):
// - CSI s and CSI u save and restore the cursor (libvterm takes CSI s for DECSLRM even
//   without left and right margins, and ignores CSI u): they become ESC 7 and ESC 8;
// - ESC 7 and ESC 8 (and modes 1048 and 1049) save and restore the character sets with the
//   cursor (libvterm keeps the position and pen only): the designations are sent again;
// - a scroll region of one line (CSI t;b r with t >= b) is refused: the sequence is cancelled;
// - mode 47 (alternate screen) is taken as 1047, which libvterm knows;
// - an erase of the saved lines (CSI 3 J, as `clear` sends it) erases only them, as in xterm:
//   libvterm blanks the screen for it; the console passes it on to the terminal's scrollback;
// - switching column mode (DECCOLM, mode 3) clears the screen, resets the margins and homes
//   the cursor, as a VT100 does; libvterm ignores it;
// - dim (SGR 2) and concealed (SGR 8) text, which libvterm drops, travel as its alternative
//   font number (bit 0 dim, bit 1 concealed), so they are saved, restored and reset with the
//   rest of its pen; the fonts a program asks for itself (SGR 10-19) are replaced by these.
//
// The guard follows the parser's idea of where a sequence starts, erring on the side of seeing
// one: an ESC opens an escape anywhere (inside control strings too), "[" after it starts a
// control sequence, which ends at its final byte.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace qel {

// The alternative font numbers the guard sends for dim and concealed text.
inline constexpr int kDimFontBit = 1;
inline constexpr int kConcealedFontBit = 2;

class TerminalInputGuard {
 public:
  TerminalInputGuard() { ResetModes(); }

  // The bytes to hand to the parser: `data` itself, or a mended copy that lives until the
  // next call. Sequences and characters may be split anywhere between calls.
  std::string_view Filter(std::string_view data);
  // Follows bytes the console itself sends the emulator (its cursor placement, its resets),
  // which pass unchanged.
  void Follow(std::string_view data);
  // Forgets an unfinished character and the modes followed so far (the console's soft reset
  // of the emulator at the end of a child).
  void Reset();
  // Whether the program asked for the keypad's application codes (DECKPAM).
  bool ApplicationKeypad() const { return application_keypad_; }
  // Whether an erase of the saved lines (CSI 3 J) on the main screen came since the last
  // call; the sequence itself is kept from the emulator, which would blank the screen for it.
  bool TakeSavedLinesErased() { return std::exchange(saved_lines_erased_, false); }

 private:
  enum class State : unsigned char { kOther, kEscape, kControlSequence };
  enum class Verdict : unsigned char { kKeep, kDrop };
  static constexpr int kMaxParameters = 16;
  static constexpr int kCharacterSets = 4;  // G0..G3
  struct Designation {
    char intermediate, final;
  };
  struct SavedModes {
    std::array<Designation, kCharacterSets> sets;
    int gl_set;
    int font;
  };

  // The escape and control-sequence machine over one ASCII byte; what it adds after the byte
  // goes to `extra_`.
  Verdict Step(unsigned char c);
  Verdict EndEscape(unsigned char final);
  Verdict EndControlSequence(unsigned char final);
  void FollowRendition();
  void SaveCursor();
  void RestoreCursor();
  void ResetModes();
  long Parameter(int i, long if_default) const;

  State state_ = State::kOther;
  unsigned char escape_intermediate_ = 0;  // 0 none; 0xFF more than one
  unsigned char leader_ = 0, intermediate_ = 0;
  int separators_ = 0;     // in the control sequence so far
  bool dropping_ = false;  // inside a parameter beyond the limit
  std::array<long, kMaxParameters> parameters_{};   // -1: left at its default
  std::array<bool, kMaxParameters> sub_parameter_{};  // followed by ":"

  std::array<Designation, kCharacterSets> sets_{};
  int gl_set_ = 0;
  int font_ = 0;  // what the emulator's pen holds: kDimFontBit | kConcealedFontBit
  bool side_margins_ = false;  // DECLRMM: CSI s sets margins
  bool application_keypad_ = false;
  bool saved_lines_erased_ = false;
  bool alternate_screen_ = false;  // the output's history is the main screen's
  SavedModes saved_{};

  std::string pending_;  // the bytes of an unfinished UTF-8 character
  int needed_ = 0;       // continuation bytes it still needs
  std::string extra_;
  std::string copy_;
};

}  // namespace qel
