// A run without a terminal: the program draws into the PC's screen as always, nothing reaches
// the terminal while it runs, and when it ends its screen is printed on standard output as
// plain text lines (the characters of each row as UTF-8, no attributes, no escape bytes).
// Rows that scroll off the top of the PC screen are printed too, in order, so a listing
// longer than the screen comes out whole. No key ever arrives: a program that comes to wait
// for one is ended with kNeedsTerminalExit.
#pragma once
#include <functional>

#include "platform/machine.h"

namespace qel {

inline constexpr int kNeedsTerminalExit = 2;

int RunWithTextListing(MachineConfig config, const std::function<void(Machine&)>& program);

}  // namespace qel
