// The notice after a save: the full text or its terse last line, the path saved to, the
// choice box written straight into video memory, and the key that answers it.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console.h"
#include "keys/color_set.h"
#include "persist/save.h"
#include "persist/shipped_image.h"
#include "platform/bios.h"
#include "platform/cp437.h"
#include "platform/cp437_text.h"
#include "platform/dos.h"
#include "platform/dos_file_system.h"
#include "platform/machine.h"

namespace qel {
namespace {

constexpr const char* kFullNotice =
    "          The changed factors have been saved.   If this program was run \r\n"
    "      from a ramdisk, and you wish to use these new factors in the future,\r\n"
    "      you must save the program to a permanent storage medium before power-\r\n"
    "      ing down. \r\n\r\n"
    "           To do this now, while you have it in mind, hit (S). A copy prompt\r\n\r\n"
    "      will be shown. Simply enter the destination pathname and hit return.\r\n\r\n"
    "        (T) will truncate this message on future saves, or toggle it back.\r\n\r\n"
    "        (C) will cancel this save pause. (Alt-X at the command line restores it)\r\n\r\n"
    "           Any other key will return to the program command line.\r\n\r\n$";
constexpr const char* kSavedTo = "        Factors have been saved to $";
constexpr int kSavedToColumn = 35;
// The path behind it: 40 cells as the image holds it; a longer path in full, as far as two
// rows allow.
constexpr int kShownPathCells = 40;
constexpr int kShownPathMax = 2 * kScreenCols - kSavedToColumn;
// The host path in the box's last row, as far as the row allows.
constexpr int kHostPathIndent = 11;
constexpr std::string_view kHostPathLabel = "on the host: ";

constexpr Attribute kBoxAttribute = 0x0E;
constexpr int kBoxRows = 7;
constexpr int kPromptBoxRow = 5;  // row 6 of the box, counted from 0
constexpr int kPromptCursorColumn = 26;
constexpr int kCompartment = 30;
constexpr uint8_t kRightArrow = 0x1A;

using BoxRow = std::array<uint8_t, kScreenCols>;

// A box row: eight blanks, then the left corner, two compartments parted by the middle piece,
// the right corner; blanks behind.
BoxRow FrameRow(uint8_t left, uint8_t fill_or_0, uint8_t middle, uint8_t right, std::string_view first = {},
                std::string_view second = {}) {
  BoxRow row;
  row.fill(' ');
  size_t at = 8;
  row[at++] = left;
  for (int i = 0; i < kCompartment; ++i) row[at + i] = first.empty() ? fill_or_0 : static_cast<uint8_t>(first[i]);
  at += kCompartment;
  row[at++] = middle;
  for (int i = 0; i < kCompartment; ++i) row[at + i] = second.empty() ? fill_or_0 : static_cast<uint8_t>(second[i]);
  at += kCompartment;
  row[at] = right;
  return row;
}

constexpr std::string_view kCancelText = " (C)ancel message in future   ";
constexpr std::string_view kToggleText = "    (T)oggle terse message    ";
constexpr std::string_view kSaveText = " (S)ave to another drive      ";
constexpr std::string_view kNothingText = "    (any other) = do nothing  ";
static_assert(kCancelText.size() == kCompartment && kToggleText.size() == kCompartment);
static_assert(kSaveText.size() == kCompartment && kNothingText.size() == kCompartment);
constexpr std::string_view kChoicePrompt = "           (S/T/C/?) >>>";

std::array<BoxRow, kBoxRows> ChoiceBox(std::string_view host_line) {
  BoxRow prompt;
  prompt.fill(' ');
  std::copy(kChoicePrompt.begin(), kChoicePrompt.end(), prompt.begin());
  prompt[kChoicePrompt.size()] = kRightArrow;
  BoxRow blank;
  blank.fill(' ');
  std::copy_n(host_line.begin(), std::min<size_t>(host_line.size(), blank.size()), blank.begin());
  return {FrameRow(0xDA, 0xC4, 0xC2, 0xBF),
          FrameRow(0xB3, 0, 0xB3, 0xB3, kCancelText, kToggleText),
          FrameRow(0xC3, 0xC4, 0xC5, 0xB4),
          FrameRow(0xB3, 0, 0xB3, 0xB3, kSaveText, kNothingText),
          FrameRow(0xC0, 0xC4, 0xC1, 0xD9),
          prompt,
          blank};
}

// The file as the user knows it on the host, for the box's last row below the DOS form; a
// character that code page 437 lacks shows as "?".
std::string HostPathLine(Machine& m, const char* dos_path) {
  const std::string host = m.files().HostPathOfDos(dos_path);
  if (host.empty()) return {};
  std::string line = std::string(kHostPathIndent, ' ') + std::string(kHostPathLabel);
  Utf8Decoder decoder;
  decoder.Decode(reinterpret_cast<const uint8_t*>(host.data()), host.size(), [&](char32_t c) {
    const int code = c < 0x20 ? -1 : UnicodeToCp437(c);
    line += static_cast<char>(code < 0 ? '?' : code);
  });
  return line;
}

// The path the save wrote, as the notice shows it.
void WriteSavedPath(Machine& m, const DataBlock& d) {
  const char* path = d.Save.ProgramFile.data();
  size_t length = std::min<size_t>(std::strlen(path), kShownPathMax);
  char shown[kShownPathMax];
  std::memset(shown, ' ', sizeof shown);
  std::memcpy(shown, path, length);
  WriteBytes(m, shown, static_cast<uint16_t>(std::max<size_t>(length, kShownPathCells)));
}

// The box on the row below the cursor, the screen moved up when it would not fit.
int DrawChoiceBox(Machine& m, DataBlock& d, std::string_view host_line) {
  int top = GetCursor(m).Row() + 1;
  if (top + kBoxRows > kScreenRows) {
    int lines = top + kBoxRows - kScreenRows;
    bios::ScrollUp(m, static_cast<uint8_t>(lines), CommandScreenColor(d), ScreenPos(0, 0),
                   ScreenPos(kScreenRows - 1, kScreenCols - 1));
    top -= lines;
  }
  ConsoleState& c = d.Console;
  auto box = ChoiceBox(host_line);
  VideoOff(m, c);
  CellRun cells(VideoCells(m, c));
  for (int row = 0; row < kBoxRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      cells[(top + row) * kScreenCols + col].Set(box[row][col], kBoxAttribute);
    }
  }
  VideoOn(m, c);
  return top;
}

}  // namespace

uint8_t ShowSaveNotice(Machine& m, DataBlock& d) {
  SettingsImage& s = d.Image;
  for (;;) {
    ClearScreen(m, d);
    if (s.SaveNoticeForm != kNoticeTerse) dos::PrintText(m, kFullNotice);
    dos::PrintText(m, kSavedTo);
    WriteSavedPath(m, d);
    int top = DrawChoiceBox(m, d, HostPathLine(m, d.Save.ProgramFile.data()));
    ScreenPos cursor(top + kPromptBoxRow, kPromptCursorColumn);
    SetCursor(m, cursor);
    bios::WriteChar(m, ' ', 1);
    uint8_t key = dos::FlushAndRead(m, 0x08);
    if (key == 0) dos::ReadCharNoEcho(m);  // an extended key's scan code types nothing later
    if (key >= 'A' && key <= 'Z') key = static_cast<uint8_t>(key - 'A' + 'a');
    d.Console.LastKey = key;
    if (key != 't') return key;
    bios::WriteChar(m, 'T', 1);
    s.SaveNoticeForm = s.SaveNoticeForm == kNoticeTerse ? kNoticeFull : kNoticeTerse;
  }
}

}  // namespace qel
