// The per-byte loops against a plain reference, over every byte value and odd lengths.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bytefix/byte_ops.h"

namespace qel::bytefix {
namespace {

// Checks the byte loops against slow, plain versions of the same work. Reference gives the
// expected result for one byte: outside low to high, both ends included, it comes back unchanged.
// The first test compares AlterBytes with it byte by byte, along with the returned count; the
// second compares the sum and the carriage return count modulo 256.
uint8_t Reference(uint8_t b, const Alteration& a) {
  if (b < a.low || b > a.high) return b;
  switch (a.operation) {
    case Operation::kReplace: return a.value;
    case Operation::kAnd: return b & a.value;
    case Operation::kOr: return b | a.value;
    case Operation::kXor: return b ^ a.value;
  }
  return b;
}

TEST(ByteOpsTest, AlterBytesMatchesTheReference) {
  // Ranges of a single value, at 0, 13 and 255, catch bounds that are off by one. Or with 0x20
  // turns 65 into 97.
  const Alteration cases[] = {
      {.low = 127, .high = 255, .operation = Operation::kReplace, .value = 32},
      {.low = 127, .high = 255, .operation = Operation::kAnd, .value = 32},
      {.low = 0, .high = 255, .operation = Operation::kXor, .value = 0xFF},
      {.low = 65, .high = 90, .operation = Operation::kOr, .value = 0x20},
      {.low = 13, .high = 13, .operation = Operation::kReplace, .value = 10},
      {.low = 0, .high = 0, .operation = Operation::kReplace, .value = 1},
      {.low = 255, .high = 255, .operation = Operation::kReplace, .value = 0},
  };
  std::mt19937 rng(7);
  std::vector<uint8_t> data(1024 * 3 + 17);
  // The first 256 bytes hold each value once, so lengths 1024 and up meet both edges of every
  // range.
  for (size_t i = 0; i < data.size(); ++i) data[i] = i < 256 ? static_cast<uint8_t>(i) : static_cast<uint8_t>(rng());
  for (const Alteration& a : cases) {
    for (size_t length : {size_t{0}, size_t{1}, size_t{31}, size_t{1024}, data.size()}) {
      std::vector<uint8_t> work(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
      uint32_t in_range = 0;
      // Counted before the call, because AlterBytes overwrites work; data keeps the originals for
      // Reference.
      for (uint8_t b : work) in_range += b >= a.low && b <= a.high;
      EXPECT_EQ(AlterBytes(work.data(), work.size(), a), in_range) << int{a.low} << "-" << int{a.high};
      for (size_t i = 0; i < length; ++i) ASSERT_EQ(work[i], Reference(data[i], a)) << i;
    }
  }
}

TEST(ByteOpsTest, SumAndCarriageReturnsWrapAt256) {
  std::vector<uint8_t> data(1000);
  std::mt19937 rng(11);
  for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
  for (size_t length : {size_t{0}, size_t{1}, size_t{15}, size_t{999}, size_t{1000}}) {
    uint32_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum += data[i];
    EXPECT_EQ(SumBytes(data.data(), length), static_cast<uint8_t>(sum)) << length;
  }
  std::vector<uint8_t> returns(300, 0x0D);
  // 300 returns leave 44 once the count wraps.
  EXPECT_EQ(CountCarriageReturns(returns.data(), returns.size()), 300 - 256);
}

}  // namespace
}  // namespace qel::bytefix
