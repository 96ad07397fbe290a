// What the screen shows of the work: the cleared screen, the count header with the recorded
// count positions, the counts themselves, the checksum line, and the rows of a wildcard
// listing with the names found.
#include <charconv>
#include <cstdio>

#include "bytefix/state.h"
#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/video_adapter.h"
#include "viewer/text_markup.h"

namespace qel::bytefix {
namespace {

constexpr int kFileCountOffset = 13;  // columns from the range count to the file count
constexpr int kChecksumColumn = 27;
constexpr int kLastListingRow = 23;
constexpr int kBaseNameWidth = 8;
constexpr int kLastRow = kScreenRows - 1;
constexpr int kLastColumn = kScreenCols - 1;

// One cell straight into video memory; on a colour graphics adapter between the end of one
// horizontal retrace and the start of the next, with interrupts off, so the screen shows no
// snow.
void PutCell(Machine& m, const BytefixState& s, int row, int col, uint8_t ch, const Attribute* attr) {
  uint8_t* cell = VideoCells(m, s.Console) + row * kRowBytes + col * 2;
  const bool synchronised = s.Console.DisplayClass == display_class::kCga;
  if (synchronised) {
    while (m.In(kCgaStatusPort) & kStatusHorizontalRetrace) {
    }
    while (!(m.In(kCgaStatusPort) & kStatusHorizontalRetrace)) {
    }
    m.Cli();
  }
  cell[0] = ch;
  if (attr) cell[1] = *attr;
  if (synchronised) m.Sti();
}

void MoveCountRowsDown(BytefixState& s) {
  s.RangeCountPos = ScreenPos(s.RangeCountPos.Row() + 1, s.RangeCountPos.Col());
  s.FileCountPos = ScreenPos(s.FileCountPos.Row() + 1, s.FileCountPos.Col());
}

void ScrollScreenUp(Machine& m, const BytefixState& s) {
  bios::ScrollUp(m, 1, s.NormalAttribute, ScreenPos(0, 0), ScreenPos(kLastRow, kLastColumn));
}

}  // namespace

void ClearScreen(Machine& m, BytefixState& s) {
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) PutCell(m, s, row, col, ' ', &s.NormalAttribute);
  }
  bios::SetCursor(m, ScreenPos(0, 0));
}

std::string_view OperationText(Operation operation) {
  for (const OperationName& name : kOperationNames) {
    if (name.operation == operation) return name.text;
  }
  return {};
}

void PrintCountHeader(Machine& m, BytefixState& s) {
  Markup header;
  header.Lines(2).Blanks(1).Text("Character count: ");
  if (s.Altering()) header.Text(OperationText(s.AlterOperation)).Text(": ");
  Say(m, header.End());
  s.RangeCountPos = bios::GetCursor(m);
  bios::SetCursor(m, ScreenPos(s.RangeCountPos.Row(), s.RangeCountPos.Col() + kFileCountOffset));
  if (s.Altering()) Say(m, Markup().Text("File character count : ").End());
  s.FileCountPos = bios::GetCursor(m);
  s.CountsPlaced = true;
  if (!s.Wildcard) return;
  // Each file gets a row under the header. The listing never uses the bottom row: a header on
  // row 23 moves up one row, with the cursor, to make room for the first file.
  if (s.RangeCountPos.Row() < kLastListingRow) {
    MoveCountRowsDown(s);
  } else {
    ScrollScreenUp(m, s);
    ScreenPos cursor = bios::GetCursor(m);
    bios::SetCursor(m, ScreenPos(cursor.Row() - 1, cursor.Col()));
  }
}

std::string FormatCount(uint32_t value) {
  constexpr size_t kGroup = 3;
  std::array<char, 16> digits{};
  const size_t length = static_cast<size_t>(std::to_chars(digits.begin(), digits.end(), value).ptr - digits.begin());
  std::string_view all(digits.data(), length);
  if (length <= kGroup) return std::string(all);
  std::string text(all.substr(0, length - kGroup));
  text += ',';
  text += all.substr(length - kGroup);
  return text;
}

void ShowCounts(Machine& m, BytefixState& s) {
  if (!s.CountsPlaced) return;  // an empty file rewritten: no header was printed
  bios::SetCursor(m, s.RangeCountPos);
  Type(m, FormatCount(s.RangeCount));
  if (!s.Altering()) return;
  bios::SetCursor(m, s.FileCountPos);
  Type(m, FormatCount(s.FileCount));
}

void ShowChecksumLine(Machine& m, BytefixState& s) {
  bios::SetCursor(m, ScreenPos(s.FileCountPos.Row(), kChecksumColumn));
  char value[32];
  std::snprintf(value, sizeof value, "%03u decimal, %02X hex", unsigned{s.Checksum}, unsigned{s.Checksum});
  Say(m, Markup().Blanks(1).Text(" CHECKSUM (Mod 100h) = ").Text(value).End());
}

void ShowFoundName(Machine& m, BytefixState& s, std::string_view name) {
  const int row = s.FileCountPos.Row();
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  int col = 0;
  for (; col < static_cast<int>(base.size()); ++col) PutCell(m, s, row, col, base[col], nullptr);
  if (dot == std::string_view::npos) return;
  for (; col < kBaseNameWidth; ++col) PutCell(m, s, row, col, ' ', nullptr);
  for (char ch : name.substr(dot)) PutCell(m, s, row, col++, static_cast<uint8_t>(ch), nullptr);
}

void NextListingRow(Machine& m, BytefixState& s) {
  if (s.FileCountPos.Row() < kLastListingRow) {
    MoveCountRowsDown(s);
  } else {
    ScrollScreenUp(m, s);
  }
}

}  // namespace qel::bytefix
