#include "host/child_terminal.h"

#include <curses.h>
#include <term.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/frame.h"

namespace qel {
namespace {

constexpr int kConsoleColours = 16;
constexpr std::string_view kXtermFamily = "xterm";
constexpr std::array<const char*, 2> kDescriptions = {"xterm-16color", "xterm"};

bool IsXterm(std::string_view name) {
  return name == kXtermFamily || (name.starts_with(kXtermFamily) && name.size() > kXtermFamily.size() &&
                                  name[kXtermFamily.size()] == '-');
}

// The description is read into a terminal of its own, and the one the program had (none: the
// programs draw without the library) is put back. False when the database has no entry.
template <typename Read>
bool ReadDescription(const std::string& name, Read read) {
  TERMINAL* before = cur_term;
  int error = 0;
  if (setupterm(name.c_str(), -1, &error) != OK) {
    set_curterm(before);
    return false;
  }
  read();
  del_curterm(set_curterm(before));
  return true;
}

bool HasString(const char* capability) {
  const char* value = tigetstr(const_cast<char*>(capability));
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

// What the programs take from an entry: its colours (-1: no entry) and extras.
struct Description {
  int colours = -1;
  uint8_t extras = kExtraUnderline;
};

// The entry for `name`, read once: the start asks the user's own for both, and may look at
// the fallbacks between.
Description DescriptionOf(const std::string& name) {
  static std::vector<std::pair<std::string, Description>> read;
  for (const auto& [known, d] : read) {
    if (known == name) return d;
  }
  Description d;
  ReadDescription(name, [&] {
    d.colours = std::max(tigetnum(const_cast<char*>("colors")), 0);
    d.extras = static_cast<uint8_t>((HasString("smul") ? kExtraUnderline : 0) | (HasString("sitm") ? kExtraItalic : 0));
  });
  read.emplace_back(name, d);
  return d;
}

}  // namespace

int TerminalColours(const std::string& name) { return DescriptionOf(name).colours; }

uint8_t TerminalExtras(const std::string& name) { return DescriptionOf(name).extras; }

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
