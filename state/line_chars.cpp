/*
 * Holds a line as two parallel strings, display bytes and exact characters, and converts it from
 * and to UTF-8. The editing methods cut both strings at the same indexes, so they stay equally
 * long and Utf8 can rejoin them.
 */
#include "state/line_chars.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/cp437_text.h"

namespace qel {

LineChars LineChars::Of(std::string_view glyphs) {
  return {std::string(glyphs), std::u32string(glyphs.size(), 0)};
}

LineChars LineChars::FromUtf8(std::string_view text) {
  LineChars out;
  Utf8Decoder decoder;
  decoder.Decode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), [&](char32_t c) {
    int code = c < 0x80 ? static_cast<int>(c) : UnicodeToCp437(c);
    char32_t exact = 0;
    if (code < 0) {
      code = NearestCp437(c);
      // The '?' is for display only: the exact character is still stored, so Utf8 gives it back.
      if (code < 0) code = '?';
      exact = c;
    }
    out.glyphs.push_back(static_cast<char>(code));
    out.exact.push_back(exact);
  });
  return out;
}

LineChars LineChars::Sub(size_t from, size_t count) const {
  // substr throws for a start beyond the end; clamped, it gives an empty result.
  from = std::min(from, size());
  return {glyphs.substr(from, count), exact.substr(from, count)};
}

void LineChars::Erase(size_t from, size_t count) {
  glyphs.erase(from, count);
  exact.erase(from, count);
}

void LineChars::Insert(size_t at, const LineChars& more) {
  glyphs.insert(at, more.glyphs);
  exact.insert(at, more.exact);
}

bool LineChars::HasExact() const {
  return std::any_of(exact.begin(), exact.end(), [](char32_t c) { return c != 0; });
}

std::string LineChars::Utf8() const {
  std::string out;
  size_t run = 0;  // start of the run of plain bytes not yet converted
  // Runs one step past the end to flush the last plain run: with "ab?c" and an exact character at
  // 2, "ab" is converted, the exact one replaces '?', and "c" follows at i = 4.
  for (size_t i = 0; i <= size(); ++i) {
    if (i < size() && exact[i] == 0) continue;
    out += Cp437ToUtf8(std::string_view(glyphs).substr(run, i - run));
    if (i < size()) AppendUtf8(out, exact[i]);
    run = i + 1;
  }
  return out;
}

}  // namespace qel
