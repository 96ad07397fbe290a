// ReadNumber: a byte value typed as up to three digits. The entry ends by itself as soon as no
// further digit could keep the value at or below 255, so an Enter typed after a complete
// number is left for the next prompt.
#include "bytefix/state.h"
#include "platform/bios.h"

namespace qel::bytefix {
namespace {

constexpr uint8_t kEnter = 0x0D;
constexpr int kMaxDigits = 3;
constexpr int kMaxValue = 255;

// After two digits: is there a third digit that keeps the value in range?
bool ThirdDigitPossible(int value_of_two) { return value_of_two * 10 <= kMaxValue; }

}  // namespace

std::optional<uint8_t> ReadNumber(Machine& m) {
  int digits = 0;
  int value = 0;
  for (;;) {
    uint8_t ch = GetKey(m).Char();
    if (ch == kEnter) break;
    if (ch < '0' || ch > '9') continue;
    int next = value * 10 + (ch - '0');
    if (next > kMaxValue) continue;  // only a third digit can overflow
    bios::Teletype(m, ch);
    value = next;
    ++digits;
    if (digits == kMaxDigits || (digits == 2 && !ThirdDigitPossible(value))) break;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<uint8_t>(value);
}

}  // namespace qel::bytefix
