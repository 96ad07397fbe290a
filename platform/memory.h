// Conventional memory: the first megabyte of the PC, plus the 64 KB that segment FFFFh reaches.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/types.h"

namespace qel {

inline constexpr uint32_t kMemorySize = 0x110000;

class Memory {
 public:
  Memory() : bytes_(kMemorySize, 0) {}

  // The modulo folds only the starting address into the buffer; code that walks on from the
  // returned pointer must keep within the end itself. The highest segment and offset, FFFF:FFFF,
  // give linear 10FFEFh and need no folding.
  uint8_t* At(uint32_t linear) { return bytes_.data() + (linear % kMemorySize); }
  const uint8_t* At(uint32_t linear) const { return bytes_.data() + (linear % kMemorySize); }
  static constexpr uint32_t Linear(uint16_t seg, uint16_t off) {
    return (uint32_t{seg} << 4) + off;
  }

  uint8_t Read8(uint16_t seg, uint16_t off) const { return *At(Linear(seg, off)); }
  // The offset sum is cut to 16 bits on its way into Read8, so a word at offset FFFFh takes its
  // high byte from offset 0 of the same segment. Read32 and the writes wrap alike.
  uint16_t Read16(uint16_t seg, uint16_t off) const {
    return static_cast<uint16_t>(Read8(seg, off) | (Read8(seg, off + 1) << 8));
  }
  uint32_t Read32(uint16_t seg, uint16_t off) const {
    return Read16(seg, off) | (uint32_t{Read16(seg, off + 2)} << 16);
  }
  void Write8(uint16_t seg, uint16_t off, uint8_t v) { *At(Linear(seg, off)) = v; }
  void Write16(uint16_t seg, uint16_t off, uint16_t v) {
    Write8(seg, off, static_cast<uint8_t>(v));
    Write8(seg, off + 1, static_cast<uint8_t>(v >> 8));
  }
  void Write32(uint16_t seg, uint16_t off, uint32_t v) {
    Write16(seg, off, static_cast<uint16_t>(v));
    Write16(seg, off + 2, static_cast<uint16_t>(v >> 16));
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace qel
