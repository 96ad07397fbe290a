// Built with full optimisation: these loops carry the whole cost of a checksum or a rewrite.
#include "bytefix/byte_ops.h"

#include <algorithm>

namespace qel::bytefix {
namespace {

constexpr uint8_t kCarriageReturn = 0x0D;

constexpr size_t kLanes = 64;
// An 8-bit lane counts at most this many hits before it is added up.
constexpr size_t kStridesPerRound = 255;

// One pass per operation, so the loop body holds no branch and vectorises: the bytes are taken
// 64 at a time, and each of the 64 positions counts its hits in a byte of its own.
template <typename Apply>
uint32_t AlterRange(uint8_t* data, size_t count, uint8_t low, uint8_t span, Apply apply) {
  auto alter = [&](uint8_t& b) {
    uint8_t hit = static_cast<uint8_t>(b - low) <= span;
    b = hit ? apply(b) : b;
    return hit;
  };
  uint32_t in_range = 0;
  size_t i = 0;
  while (count - i >= kLanes) {
    uint8_t hits[kLanes] = {};
    const size_t round_end = i + std::min((count - i) / kLanes, kStridesPerRound) * kLanes;
    for (; i < round_end; i += kLanes) {
      for (size_t k = 0; k < kLanes; ++k) hits[k] = static_cast<uint8_t>(hits[k] + alter(data[i + k]));
    }
    for (uint8_t lane : hits) in_range += lane;
  }
  for (; i < count; ++i) in_range += alter(data[i]);
  return in_range;
}

}  // namespace

uint8_t SumBytes(const uint8_t* data, size_t count) {
  // Sixty-four running sums, one per position in a 64-byte stride: the adds of one stride do
  // not wait on each other, and the compiler keeps the lanes in vector registers.
  uint8_t lanes[kLanes] = {};
  size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    for (size_t k = 0; k < kLanes; ++k) lanes[k] = static_cast<uint8_t>(lanes[k] + data[i + k]);
  }
  uint8_t sum = 0;
  for (size_t k = 0; k < kLanes; ++k) sum = static_cast<uint8_t>(sum + lanes[k]);
  for (; i < count; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  return sum;
}

uint32_t AlterBytes(uint8_t* data, size_t count, const Alteration& a) {
  const uint8_t low = a.low;
  const uint8_t span = static_cast<uint8_t>(a.high - a.low);
  const uint8_t v = a.value;
  switch (a.operation) {
    case Operation::kReplace:
      return AlterRange(data, count, low, span, [v](uint8_t) { return v; });
    case Operation::kAnd:
      return AlterRange(data, count, low, span, [v](uint8_t b) { return static_cast<uint8_t>(b & v); });
    case Operation::kOr:
      return AlterRange(data, count, low, span, [v](uint8_t b) { return static_cast<uint8_t>(b | v); });
    case Operation::kXor:
      return AlterRange(data, count, low, span, [v](uint8_t b) { return static_cast<uint8_t>(b ^ v); });
  }
  return 0;
}

uint8_t CountCarriageReturns(const uint8_t* data, size_t count) {
  uint8_t crs = 0;
  for (size_t i = 0; i < count; ++i) crs = static_cast<uint8_t>(crs + (data[i] == kCarriageReturn));
  return crs;
}

}  // namespace qel::bytefix
