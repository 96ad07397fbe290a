// The shell program: start-up in its fixed order, the restart point that Ctrl-Break returns
// to, and the loop of reading a line and running it.
#pragma once
#include <array>
#include <functional>
#include <string_view>

#include "state/data_block.h"

namespace qel {

class Machine;

// What the shell asks of the system it runs on beyond the PC: whether a copy of it is already
// running underneath (it started the command interpreter this copy was started from).
struct ShellHost {
  std::function<bool()> CopyRunning;
};

// The whole program; never returns (it ends through DOS).
[[noreturn]] void QelshellMain(Machine& m, DataBlock& d, const ShellHost& host);

// Start-up up to the restart point; ends the program on a refusal.
void Startup(Machine& m, DataBlock& d, const ShellHost& host);

// The restart point and the loop behind it, for ever; Ctrl-Break comes back here.
[[noreturn]] void RunShellLoop(Machine& m, DataBlock& d);

// Puts vectors 00h to 3Fh back from the snapshot of the start, one after the other.
void RestoreVectors(Machine& m, const DataBlock& d);

// Whether the command tail asks to skip the running-copy check: "/DR" in its first 16
// characters, in either case.
bool TailSkipsCopyCheck(const uint8_t* tail, uint8_t count);

// The banner text: 80 characters, the run count in columns 76 to 78.
std::array<char, kScreenCols> BannerText(std::string_view program_name, uint16_t run_counter);

// The menu's 18-cell title for a program name: capitals, spread out by the name's length.
inline constexpr int kMenuTitleCells = 18;
std::array<char, kMenuTitleCells> MenuTitle(std::string_view file_name);

}  // namespace qel
