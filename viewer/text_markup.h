// The message format of the three small programs. A message is a byte string: any number of
// "x" bytes, each starting a new line; one count byte n giving n blanks; then characters
// through the BIOS teletype up to FFh (back to the new lines) or "$" (the end).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

class Machine;

// The three programs differ in how a new line is made, in what follows the end, and in
// whether a 00h byte among the characters is printed.
enum class MarkupVariant : uint8_t {
  kViewer,   // new line: cursor to column 0 of the next row; nothing after the end; 00h printed
  kBytefix,  // new line: LF CR; four-line scroll when the end is on row 24; 00h printed
  kPrepman,  // as kBytefix, but 00h bytes are skipped
};

inline constexpr uint8_t kMarkupNewLine = 'x';
inline constexpr uint8_t kMarkupSegmentEnd = 0xFF;
inline constexpr uint8_t kMarkupEnd = '$';

void PrintMarkup(Machine& m, MarkupVariant variant, std::string_view message);

// Builds messages in the format: Markup().Lines(2).Blanks(1).Text("...").End().
// A count byte always follows new lines; End() supplies a zero count when none was given.
class Markup {
 public:
  Markup& Lines(int n);
  Markup& Blanks(uint8_t n);
  Markup& Text(std::string_view text);
  Markup& Segment();  // FFh: back to new lines and a count
  Markup& End();
  const std::string_view View() const { return bytes_; }
  operator std::string_view() const { return bytes_; }

 private:
  std::string bytes_;
  bool need_count_ = true;
};

}  // namespace qel
