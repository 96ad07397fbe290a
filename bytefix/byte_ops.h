// The work done on every byte of a block: the modulo-256 sum, the alteration of the bytes in a
// value range, and the carriage-return count of the text test. Kept free of the machine so the
// loops stay tight enough for the compiler to vectorise them.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qel::bytefix {

// What happens to a byte in the range; the values are the keys that choose them.
enum class Operation : uint8_t {
  kReplace = 'R',  // the byte becomes the value
  kAnd = 'A',
  kOr = 'O',
  kXor = 'X',
};

// The value range and the operation applied to it.
struct Alteration {
  uint8_t low = 0;
  uint8_t high = 0;  // not below `low`
  Operation operation = Operation::kReplace;
  uint8_t value = 0;
};

// The sum of the bytes, carries dropped.
uint8_t SumBytes(const uint8_t* data, size_t count);

// Applies the alteration to every byte with low <= b <= high; returns how many there were.
uint32_t AlterBytes(uint8_t* data, size_t count, const Alteration& alteration);

// Carriage returns (0Dh) among the bytes, counted modulo 256.
uint8_t CountCarriageReturns(const uint8_t* data, size_t count);

}  // namespace qel::bytefix
