// What the screen shows of the work: the cleared screen, the count header with the recorded
// count positions, the counts themselves, the checksum line, and the rows of a wildcard
// listing with the names found.
//
// Every count shows whole on its row, however large. The checksum line starts at column 27
// or, behind a count that reaches that far, two blanks after the count. In a rewrite the file
// count sits 13 columns right of the range count while both fit there; when they do not (from
// 100,000 bytes behind " (X)clusive or-ed "), "File character count : " and its count move to
// column 1 of the row below, once, and stay there.
#include <algorithm>
#include <charconv>
#include <cstdio>

#include "bytefix/state.h"
#include "platform/bios.h"
#include "platform/dos_names.h"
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
constexpr int kFileCountBelowColumn = 1;
constexpr std::string_view kFileCountText = "File character count : ";

// One cell straight into video memory; on a colour graphics adapter between the end of one
// horizontal retrace and the start of the next, with interrupts off, so the screen shows no
// snow.
void PutCell(Machine& m, const BytefixState& s, int row, int col, uint8_t ch, const Attribute* attr) {
  CellRef cell = VideoCellsAt(m, s.Console, row, col)[0];
  const bool synchronised = s.Console.DisplayClass == DisplayAdapterClass::kCga;
  if (synchronised) {
    while (m.In(kCgaStatusPort) & kStatusHorizontalRetrace) {
    }
    while (!(m.In(kCgaStatusPort) & kStatusHorizontalRetrace)) {
    }
    m.Cli();
  }
  cell.Char() = ch;
  if (attr) cell.Attr() = *attr;
  if (synchronised) m.Sti();
}

void MoveCountRowsDown(BytefixState& s) {
  s.RangeCountPos = ScreenPos(s.RangeCountPos.Row() + 1, s.RangeCountPos.Col());
  s.FileCountPos = ScreenPos(s.FileCountPos.Row() + 1, s.FileCountPos.Col());
}

void ScrollScreenUp(Machine& m, const BytefixState& s) {
  bios::ScrollUp(m, 1, s.NormalAttribute, ScreenPos(0, 0), ScreenPos(kLastRow, kLastColumn));
}

bool FileCountFitsBeside(const BytefixState& s, size_t range_chars, size_t file_chars) {
  return range_chars < static_cast<size_t>(kFileCountOffset) &&
         s.FileCountPos.Col() + file_chars <= static_cast<size_t>(kScreenCols);
}

// Takes "File character count : " from beside the range count to the row below.
void MoveFileCountBelow(Machine& m, BytefixState& s) {
  const int row = s.RangeCountPos.Row();
  for (int col = s.RangeCountPos.Col() + kFileCountOffset; col < kScreenCols; ++col) {
    PutCell(m, s, row, col, ' ', nullptr);
  }
  if (row == kLastRow) {
    ScrollScreenUp(m, s);
    s.RangeCountPos = ScreenPos(row - 1, s.RangeCountPos.Col());
  }
  bios::SetCursor(m, ScreenPos(s.RangeCountPos.Row() + 1, kFileCountBelowColumn));
  Type(m, kFileCountText);
  s.FileCountPos = bios::GetCursor(m);
  s.FileCountBelow = true;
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
  if (s.Altering()) Say(m, Markup().Text(kFileCountText).End());
  s.FileCountPos = bios::GetCursor(m);
  s.CountsPlaced = true;
  if (!s.Wildcard && !s.SeveralNames) return;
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

std::string FormatCount(uint64_t value) {
  constexpr size_t kGroup = 3;
  std::array<char, 24> digits{};
  const size_t length = static_cast<size_t>(std::to_chars(digits.begin(), digits.end(), value).ptr - digits.begin());
  std::string text;
  for (size_t at = 0; at < length; ++at) {
    if (at > 0 && (length - at) % kGroup == 0) text += ',';
    text += digits[at];
  }
  return text;
}

void ShowCounts(Machine& m, BytefixState& s) {
  if (!s.CountsPlaced) return;  // an empty file rewritten: no header was printed
  const std::string range = FormatCount(s.RangeCount);
  const std::string file = s.Altering() ? FormatCount(s.FileCount) : std::string();
  if (s.Altering() && !s.FileCountBelow && !FileCountFitsBeside(s, range.size(), file.size())) {
    MoveFileCountBelow(m, s);
  }
  bios::SetCursor(m, s.RangeCountPos);
  Type(m, range);
  if (!s.Altering()) return;
  bios::SetCursor(m, s.FileCountPos);
  Type(m, file);
}

void ShowChecksumLine(Machine& m, BytefixState& s) {
  char value[32];
  std::snprintf(value, sizeof value, "%03u decimal, %02X hex", unsigned{s.Checksum}, unsigned{s.Checksum});
  std::string line = std::string("  CHECKSUM (Mod 100h) = ") + value;  // 1 blank, then the text
  // Behind a long count the line starts after it; the longest counts take its leading blanks.
  const int count_end = s.RangeCountPos.Col() + static_cast<int>(FormatCount(s.RangeCount).size());
  int col = std::max(kChecksumColumn, count_end);
  const int overflow = col + static_cast<int>(line.size()) - kScreenCols;
  if (overflow > 0) line.erase(0, std::min<size_t>(overflow, 2));
  bios::SetCursor(m, ScreenPos(s.FileCountPos.Row(), col));
  Say(m, Markup().Text(line).End());
}

void ShowRowNote(Machine& m, BytefixState& s, std::string_view note) {
  bios::SetCursor(m, s.RangeCountPos);
  Say(m, Markup().Text(note).End());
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

void ShowGivenName(Machine& m, BytefixState& s, std::string_view name) {
  if (FitsShortName(name)) return ShowFoundName(m, s, UpperAscii(name));  // as a search shows it
  for (size_t at = 0;; at += kScreenCols) {
    const std::string_view part = name.substr(at, kScreenCols);
    for (size_t col = 0; col < part.size(); ++col) {
      PutCell(m, s, s.FileCountPos.Row(), static_cast<int>(col), static_cast<uint8_t>(part[col]), nullptr);
    }
    if (name.size() <= static_cast<size_t>(kFoundNameMax)) return;
    NextListingRow(m, s);
    if (at + kScreenCols >= name.size()) return;
  }
}

void NextListingRow(Machine& m, BytefixState& s) {
  if (s.FileCountPos.Row() < kLastListingRow) {
    MoveCountRowsDown(s);
  } else {
    ScrollScreenUp(m, s);
  }
}

}  // namespace qel::bytefix
