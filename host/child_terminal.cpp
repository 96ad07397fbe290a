#include "host/child_terminal.h"

#include <curses.h>
#include <term.h>

#include <array>
#include <string_view>

namespace qel {
namespace {

constexpr int kConsoleColours = 16;
constexpr std::string_view kXtermFamily = "xterm";
constexpr std::array<const char*, 2> kDescriptions = {"xterm-16color", "xterm"};

bool IsXterm(std::string_view name) {
  return name == kXtermFamily || (name.starts_with(kXtermFamily) && name.size() > kXtermFamily.size() &&
                                  name[kXtermFamily.size()] == '-');
}

}  // namespace

int TerminalColours(const std::string& name) {
  // The description is read into a terminal of its own, and the one the program had (none:
  // the programs draw without the library) is put back.
  TERMINAL* before = cur_term;
  int error = 0;
  if (setupterm(name.c_str(), -1, &error) != OK) {
    set_curterm(before);
    return -1;
  }
  int colours = tigetnum(const_cast<char*>("colors"));
  del_curterm(set_curterm(before));
  return colours < 0 ? 0 : colours;
}

std::string ChildTerminalType(const char* user_term) {
  std::string own = user_term != nullptr ? user_term : "";
  if (IsXterm(own)) {
    int colours = TerminalColours(own);
    if (colours >= 0 && colours <= kConsoleColours) return own;
  }
  for (const char* name : kDescriptions) {
    if (TerminalColours(name) >= 0) return name;
  }
  return std::string(kDescriptions.back());
}

}  // namespace qel
