// Keeps out of the terminal emulator the input it cannot take. Two faults of libvterm 0.1.4,
// checked here:
// - it stores the parameters of a control sequence in an array of 16 and writes past its end
//   when a sequence has more (seventeen corrupt the terminal, the next byte crashes it);
// - a C1 control character sent as UTF-8 (C2h 80h..9Fh, even with other sequences between the
//   two bytes) is taken as a character of width -1: the cursor moves left, off the screen from
//   column 0.
// Parameters beyond the sixteenth are dropped, and so is the second byte of a C1 character;
// no terminal gives either a meaning. The guard follows the parser's idea of where a control
// sequence starts, erring on the side of seeing one: an ESC opens an escape anywhere (inside
// control strings too), "[" after it starts the sequence, which ends at its final byte.
#pragma once
#include <string>
#include <string_view>

namespace qel {

class TerminalInputGuard {
 public:
  // The bytes to hand to the parser: `data` itself, or a filtered copy that lives until the
  // next call. Sequences may be split anywhere between calls.
  std::string_view Filter(std::string_view data);

 private:
  enum class State : unsigned char { kOther, kEscape, kControlSequence };
  bool Keep(unsigned char c);
  State state_ = State::kOther;
  int separators_ = 0;     // in the control sequence so far
  bool dropping_ = false;  // inside a parameter beyond the limit
  bool c1_lead_ = false;   // the last byte from 80h up was C2h, still waiting for its second
  std::string copy_;
};

}  // namespace qel
