// A line's characters away from the screen, as the editor's cuts, the recalled lines and the
// last command keep them.
#pragma once
#include <string>
#include <string_view>

namespace qel {

// The characters of a line away from the screen: the bytes the PC shows and, beside each, the
// exact character where code page 437 has none (0: the byte is the character).
struct LineChars {
  std::string glyphs;
  std::u32string exact;  // as long as `glyphs`

  static LineChars Of(std::string_view glyphs);      // plain code page 437 bytes
  static LineChars FromUtf8(std::string_view text);  // the nearest glyphs, the exact text kept
  size_t size() const { return glyphs.size(); }
  bool empty() const { return glyphs.empty(); }
  LineChars Sub(size_t from, size_t count = std::string::npos) const;
  void Erase(size_t from, size_t count);
  void Insert(size_t at, const LineChars& more);
  bool HasExact() const;
  std::string Utf8() const;  // the text as the host gets it
  bool operator==(const LineChars&) const = default;
};

}  // namespace qel
