// The recall screen over any ring bytes and any keys: it must never crash or hang, never write
// into the settings image outside the ring and its state, never touch the screen outside its
// window and the line's two rows (the window itself is put back when it closes), and leave a
// line the editor can go on with.
//
// Input: cursor row and column, line length and cursor index, a flag byte (bit 0
// HistoryNotEmpty, bit 1 CursorPos a row above the cursor), write and view positions (two bytes each), then up to 14 keys (each byte
// picks one from the table below, a 0 byte ends them), then the ring's 640 bytes (missing
// bytes are zero). An Esc always follows the keys, so that every run ends.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "persist/shipped_image.h"
#include "platform/bios.h"
#include "platform/machine.h"
#include "state/data_block.h"
#include "state/history.h"
#include "shell/line_editor.h"
#include "shell/recall.h"
#include "tests/testkit/scripted_host.h"

namespace {

using namespace qel;

constexpr size_t kHeadBytes = 9;
constexpr size_t kMaxKeys = 14;  // with the closing Esc, what the BIOS buffer holds
constexpr uint16_t kKeys[] = {
    0x4B00, 0x4D00, 0x5300, 0x5200, 0x1C0D, 0x011B, 0x4200, 0x4800, 0x5000, 0x3920, 0x1E61, 0x3B00,
};
constexpr uint16_t kEsc = 0x011B;
constexpr Attribute kScreenAttr = 0x07;

void Check(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "check at line %d failed\n", line);
  std::abort();
}
#define CHECK(ok) Check((ok), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeadBytes) return 0;
  static testkit::TestMachine* tm = new testkit::TestMachine();
  Machine& m = tm->m();
  auto d = std::make_unique<DataBlock>();
  d->Image = ShippedImage();
  d->Console.CommandScreenAttribute = &d->Image.CommandScreenColor;

  // The screen: a pattern that shows every write.
  uint8_t* cells = m.VideoMemory();
  for (int i = 0; i < kScreenCells; ++i) CellRun(cells)[i].Set(static_cast<uint8_t>('0' + i % 43), kScreenAttr);
  int row = data[0] % kScreenRows, col = data[1] % kScreenCols;
  CommandLine& l = d->Line;
  l.LineLength = static_cast<uint16_t>(data[2] % (kLineMax + 1));
  l.CursorIndex = static_cast<uint16_t>(l.LineLength == 0 ? 0 : data[3] % (l.LineLength + 1));
  for (int i = 0; i < l.LineLength; ++i) l.LineText[i] = static_cast<uint8_t>('a' + i % 26);
  l.LineText[l.LineLength] = kCarriageReturn;
  l.ContentCount = static_cast<uint8_t>(l.LineLength);
  int cursor_cell = row * kScreenCols + col;
  int start_cell = std::max(0, cursor_cell - l.CursorIndex);
  l.LineStart = ScreenPos(start_cell / kScreenCols, start_cell % kScreenCols);
  l.LineEnd = LinePos(l, l.LineLength);
  // Bit 1 of the flag byte: the shell's record of the cursor a row above the cursor itself.
  d->Console.CursorPos = ScreenPos((data[4] & 2) && row > 0 ? row - 1 : row, col);
  bios::SetCursor(m, ScreenPos(row, col));

  HistoryStateBlock& h = d->Image.HistoryState;
  h.HistoryNotEmpty = data[4] & 1;
  h.HistoryWritePos.Set(static_cast<uint16_t>(data[5] | data[6] << 8));
  h.HistoryViewPos.Set(static_cast<uint16_t>(data[7] | data[8] << 8));
  size_t at = kHeadBytes;
  std::vector<uint16_t> keys;
  while (at < size && keys.size() < kMaxKeys && data[at] != 0) keys.push_back(kKeys[data[at++] % std::size(kKeys)]);
  if (at < size) ++at;
  std::memset(d->Image.HistoryBuffer.Ring, 0, kHistoryRingBytes);
  std::memcpy(d->Image.HistoryBuffer.Ring, data + at, std::min<size_t>(size - at, kHistoryRingBytes));

  while (bios::PeekKey(m)) bios::ReadKey(m);
  for (uint16_t key : keys) StoreKeyWord(m, KeyWord(key));
  StoreKeyWord(m, KeyWord(kEsc));

  const SettingsImage image_before = d->Image;
  std::vector<uint8_t> screen_before(cells, cells + kScreenBytes);

  ResultCode result = RecallBrowser(m, *d);
  while (bios::PeekKey(m)) bios::ReadKey(m);

  CHECK(result == ResultExecute || result == ResultDone || result == ResultContinue);
  // The image outside the ring and its state: nothing but the ring's bytes may change.
  auto before = Bytes(image_before);
  auto after = Bytes(std::as_const(d->Image));
  constexpr size_t kRing = offsetof(SettingsImage, HistoryBuffer.Ring);
  constexpr size_t kMenu = offsetof(SettingsImage, MenuImage);
  CHECK(std::equal(before.begin(), before.begin() + kRing, after.begin()));
  CHECK(std::equal(before.begin() + kRing + kHistoryRingBytes, before.begin() + kMenu, after.begin() + kRing + kHistoryRingBytes));
  constexpr size_t kAfterState = offsetof(SettingsImage, Unused7218);
  constexpr size_t kSaveFlags = offsetof(SettingsImage, SaveFlags);  // change tracking may follow
  CHECK(std::equal(before.begin() + kAfterState, before.begin() + kSaveFlags, after.begin() + kAfterState));
  CHECK(after[kRing - 1] == kHistoryGuard);
  // The screen: the window is restored; only the line's rows (moved up two when the cursor
  // stood on the bottom row) may differ.
  int shift = row == kScreenRows - 1 ? 2 : 0;
  int line_row = row - shift;
  for (int r = 0; r < kScreenRows - shift; ++r) {
    if (r == line_row || r == line_row + 1) continue;
    CHECK(std::equal(cells + r * kRowBytes, cells + (r + 1) * kRowBytes, screen_before.begin() + (r + shift) * kRowBytes));
  }
  // A line the editor can go on with.
  CHECK(l.LineLength <= kLineMax && l.CursorIndex <= l.LineLength);
  CHECK(d->Recall.TailCount <= kTailSaveBytes);
  ScreenPos cursor = bios::GetCursor(m);
  CHECK(cursor.Row() < kScreenRows && cursor.Col() < kScreenCols);
  return 0;
}
