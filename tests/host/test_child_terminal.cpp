// The TERM a child of the console gets: a description of sixteen colours or fewer from the
// host's terminal database, the user's own where it is such an xterm description; and what the
// user's terminal shows of a child's renditions.
#include <gtest/gtest.h>

#include <string>

#include "host/child_terminal.h"
#include "platform/frame.h"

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

// What the user's terminal shows of a child's text beyond the PC's attributes.
TEST(ChildTerminalTest, UnderlineAndItalicWhereTheDescriptionHasThem) {
  struct Case {
    const char* user;
    uint8_t extras;
  };
  const Case cases[] = {
      {"xterm", kExtraUnderline | kExtraItalic},
      {"vt100", kExtraUnderline},  // no italic: shown as reverse by some
      {"dumb", 0},
      {"no-such-terminal-qel", kExtraUnderline},  // nearly every terminal underlines
  };
  for (const Case& c : cases) EXPECT_EQ(TerminalExtras(c.user), c.extras) << c.user;
}

}  // namespace
}  // namespace qel
