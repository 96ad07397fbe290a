// The TERM a child of the console gets: a description of sixteen colours or fewer from the
// host's terminal database, the user's own where it is such an xterm description.
#include <gtest/gtest.h>

#include <string>

#include "host/child_terminal.h"

namespace qel {
namespace {

TEST(ChildTerminalTest, SixteenColoursOrFewerFromTheDatabase) {
  const std::string console = TerminalColours("xterm-16color") >= 0 ? "xterm-16color" : "xterm";
  struct Case {
    const char* user;
    std::string child;
  };
  const Case cases[] = {
      {"xterm", "xterm"},                 // the user's own: 8 colours, xterm's keys
      {"xterm-256color", console},        // more colours than the console shows
      {"xterm-kitty", console},           // not in every database, and 256 colours
      {"linux", console},                 // another terminal's keys
      {"no-such-terminal-qel", console},  // nothing known of it
      {"xtermish", console},
      {"", console},
      {nullptr, console},
  };
  for (const Case& c : cases) EXPECT_EQ(ChildTerminalType(c.user), c.child) << (c.user ? c.user : "(unset)");
  EXPECT_EQ(TerminalColours("xterm"), 8);
  EXPECT_EQ(TerminalColours("no-such-terminal-qel"), -1);
}

}  // namespace
}  // namespace qel
