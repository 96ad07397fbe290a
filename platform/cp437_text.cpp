/*
 * Converts text between code page 437 and UTF-8 in both directions, passing each character from
 * 80h up through its Unicode code point, while values below 80h skip the glyph lookups and keep
 * their value.
 */
#include "platform/cp437_text.h"

#include "platform/cp437.h"

namespace qel {

// The lead byte's high bits give the length, and each byte after it carries six bits. U+00E9
// becomes C3h A9h: C0h | 3, then 80h | 29h.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    uint8_t code = static_cast<uint8_t>(ch);
    // Without this test control bytes would become glyphs: 01h would come out as U+263A.
    if (code < 0x80) {
      out += ch;
    } else {
      AppendUtf8(out, Cp437ToUnicode(code));
    }
  }
  return out;
}

std::string Utf8ToCp437(std::string_view text) {
  constexpr char kUnshown = '?';
  std::string out;
  out.reserve(text.size());
  Utf8Decoder decoder;
  decoder.Decode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), [&](char32_t c) {
    const int code = c < 0x80 ? static_cast<int>(c) : NearestCp437(c);
    out += code < 0 ? kUnshown : static_cast<char>(code);
  });
  return out;
}

}  // namespace qel
