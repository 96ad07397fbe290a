/*
 * Plays one row of an editing-key table on a fresh shell, then compares the line buffer with the
 * screen, and makes test names from row labels.
 */
#include "tests/shell/key_cases.h"

#include <gtest/gtest.h>

#include <cctype>

#include "tests/shell/shell_fixture.h"

namespace qel::shelltest {

std::string KeyCaseTestName(const KeyCase& c) {
  std::string name = c.name;
  for (char& ch : name) {
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

void ExpectKeysLeave(const KeyCase& c) {
  ShellRun s;
  s.ToPrompt();
  std::string prompt = s.PromptText();
  s.Type(c.typed);
  for (uint16_t key : c.keys) s.Keys({key});
  EXPECT_EQ(s.Line(), c.line);
  EXPECT_EQ(s.data().Line.CursorIndex, c.cursor);
  std::string expected = prompt + c.line;
  // Row() cuts trailing blanks, so the expected text must lose them too.
  expected.erase(expected.find_last_not_of(' ') + 1);
  EXPECT_EQ(s.Row(1), expected);
  EXPECT_EQ(s.m().video().Cursor(), ScreenPos(1, static_cast<int>(prompt.size()) + c.cursor));
}

}  // namespace qel::shelltest
