// Tables of editing keys at the prompt, checked one way for the editor's keys and the
// readline keys alike.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace qel::shelltest {

// A row of a table of editing keys: what is typed, the keys pressed after it, and the line and
// cursor index they leave.
struct KeyCase {
  const char* name;
  const char* typed;
  std::vector<uint16_t> keys;
  const char* line;
  int cursor;
};
// Shown by name in the test list and in failures, not as the case's bytes.
inline void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
// The case's name as a test name: letters and digits, the rest as underscores.
std::string KeyCaseTestName(const KeyCase& c);
// Types the case at a fresh prompt and checks the line, the cursor index, row 1 and the cursor.
void ExpectKeysLeave(const KeyCase& c);

}  // namespace qel::shelltest
