// Code page 437 text and the host's UTF-8: the programs' bytes are code page 437, the host's
// terminals, file names and command lines speak UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

void AppendUtf8(std::string& out, char32_t c);

// Characters from 80h up become their UTF-8 form; ASCII and the control bytes stay as they are.
std::string Cp437ToUtf8(std::string_view text);

// The other way, for host text a program shows (file names, paths): each character as the
// code page 437 byte that shows it best, "?" for one the PC cannot show; ASCII stays as it is.
std::string Utf8ToCp437(std::string_view text);

// Decodes a UTF-8 byte stream that may be split anywhere between calls. A malformed sequence
// gives one U+FFFD and decoding goes on with the byte that broke it.
class Utf8Decoder {
 public:
  static constexpr char32_t kReplacement = 0xFFFD;

  // Calls `emit(char32_t)` for every character the bytes complete.
  // Forgets an unfinished character.
  void Reset() { needed_ = 0; }

  template <typename Emit>
  void Decode(const uint8_t* data, size_t n, Emit&& emit) {
    for (size_t i = 0; i < n; ++i) {
      uint8_t b = data[i];
      if (needed_ > 0) {
        if ((b & 0xC0) == 0x80) {
          value_ = (value_ << 6) | (b & 0x3F);
          if (--needed_ == 0) emit(value_);
          continue;
        }
        needed_ = 0;
        emit(kReplacement);
      }
      if (b < 0x80) {
        emit(static_cast<char32_t>(b));
      } else if ((b & 0xE0) == 0xC0) {
        Start(b & 0x1F, 1);
      } else if ((b & 0xF0) == 0xE0) {
        Start(b & 0x0F, 2);
      } else if ((b & 0xF8) == 0xF0) {
        Start(b & 0x07, 3);
      } else {
        emit(kReplacement);
      }
    }
  }

 private:
  void Start(char32_t bits, uint8_t continuation_bytes) {
    value_ = bits;
    needed_ = continuation_bytes;
  }
  char32_t value_ = 0;
  uint8_t needed_ = 0;
};

}  // namespace qel
