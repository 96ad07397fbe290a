// Keeps out of the terminal emulator the input its parser cannot take. libvterm 0.1.4 stores
// the parameters of a control sequence in an array of 16 and writes past its end when a
// sequence has more (checked here: seventeen parameters corrupt the terminal, and the next
// byte crashes it). Parameters beyond the sixteenth are dropped before the parser sees them;
// no terminal gives them a meaning. The guard follows the parser's idea of where a control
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
  State state_ = State::kOther;
  int separators_ = 0;     // in the control sequence so far
  bool dropping_ = false;  // inside a parameter beyond the limit
  std::string copy_;
};

}  // namespace qel
