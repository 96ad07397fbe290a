#pragma once
#include <functional>
#include <string>

#include "viewer/text_area.h"

namespace qel::testing {

// Screen rows 1 to 24, row by row: "S", "E", the number of a "Line n" row, "_" for a blank
// row or "?" for anything else, with runs of consecutive numbers joined ("1-23").
inline std::string SummarizeRows(const std::function<std::string(int)>& row_text) {
  std::string out;
  int run_first = 0, run_last = 0;
  auto flush = [&] {
    if (run_first == 0) return;
    if (!out.empty()) out += ' ';
    out += std::to_string(run_first);
    if (run_last != run_first) out += "-" + std::to_string(run_last);
    run_first = run_last = 0;
  };
  auto word = [&](const char* w) {
    flush();
    if (!out.empty()) out += ' ';
    out += w;
  };
  for (int row = kFirstTextRow; row <= kLastTextRow; ++row) {
    std::string text = row_text(row);
    if (text[5] == '\x1F' && text[0] == '\xDB') {
      word("S");
    } else if (text[61] == '\x1E' && text[0] == '\xDB') {
      word("E");
    } else if (text.find_first_not_of(' ') == std::string::npos) {
      word("_");
    } else if (text.rfind("Line ", 0) == 0) {
      int n = std::stoi(text.substr(5));
      if (run_first != 0 && n == run_last + 1) {
        run_last = n;
      } else {
        flush();
        run_first = run_last = n;
      }
    } else {
      word("?");
    }
  }
  flush();
  return out;
}

}  // namespace qel::testing

namespace qel::testing {

inline std::string SummarizeScreen(const CellScreen& screen) {
  return SummarizeRows([&](int row) { return screen.Text(row); });
}

}  // namespace qel::testing
