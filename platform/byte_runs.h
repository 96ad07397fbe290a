// How far a run of ordinary bytes goes, eight bytes at a time: the console's parsers step
// over long stretches of text this way and look byte by byte only where something stands.
//
// A word test says whether any of eight bytes (loaded as one 64-bit word) may stop the run;
// it may answer yes for a word that holds none (the bytes are then looked at one by one),
// never no for one that holds one. The byte test is exact.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qel::byte_runs {

inline constexpr uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// Nonzero when a byte of `x` is zero (exact as a yes or no: a borrow starts only at a zero).
constexpr uint64_t HasZeroByte(uint64_t x) { return (x - kOnes) & ~x & kHighBits; }
constexpr uint64_t HasByte(uint64_t x, uint8_t b) { return HasZeroByte(x ^ (kOnes * b)); }

// The length of the leading run of bytes for which `stops` is false.
template <typename WordMayStop, typename ByteStops>
size_t RunLength(const char* bytes, size_t n, WordMayStop word_may_stop, ByteStops stops) {
  size_t i = 0;
  for (;;) {
    for (; i + 8 <= n; i += 8) {
      uint64_t word;
      std::memcpy(&word, bytes + i, sizeof word);
      if (word_may_stop(word)) break;
    }
    // The word that may stop the run (or the last few bytes), byte by byte.
    for (size_t end = i + 8 < n ? i + 8 : n; i < end; ++i) {
      if (stops(static_cast<unsigned char>(bytes[i]))) return i;
    }
    if (i >= n) return n;
  }
}

// Printable ASCII, 20h to 7Eh: what a terminal writes one cell per byte as it stands.
inline bool IsPrintableAscii(unsigned char c) { return c >= 0x20 && c < 0x7F; }
inline size_t PrintableAsciiRun(const char* bytes, size_t n) {
  // A byte below 20h borrows in x - 20h; one of 7Fh is zero after the XOR; one from 80h up
  // has its high bit, or sets it in the XOR's difference.
  auto word_may_stop = [](uint64_t x) {
    return ((x | (x - kOnes * 0x20) | ((x ^ (kOnes * 0x7F)) - kOnes)) & kHighBits) != 0;
  };
  return RunLength(bytes, n, word_may_stop, [](unsigned char c) { return !IsPrintableAscii(c); });
}

}  // namespace qel::byte_runs
