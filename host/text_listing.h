// A run without a terminal: the program draws into the PC's screen as always, and its rows
// come out on standard output as plain text lines (the characters of each row as UTF-8, no
// attributes, no escape bytes): each row that scrolls off the top of the PC screen as it goes,
// in order, and the screen when the program ends, so a listing longer than the screen comes
// out whole in the memory of one screen. Blank lines before the first text and after the last
// are left out. No key ever arrives: a program that comes to wait
// for one is ended with kNeedsTerminalExit.
#pragma once
#include <functional>

#include "platform/machine.h"

namespace qel {

inline constexpr int kNeedsTerminalExit = 2;

int RunWithTextListing(MachineConfig config, const std::function<void(Machine&)>& program);

}  // namespace qel
