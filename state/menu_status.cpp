/*
 * Paints changing items into the menu image's character and attribute planes, not onto the screen.
 */
#include "state/menu_status.h"

#include <algorithm>
#include <cstring>

#include "state/color_set.h"

namespace qel {

void PaintStatus(MenuPlanes& menu, const StatusRecord& record, int count) {
  int at = record.Row * kMenuCols + record.Column;
  // Stops at the text's end and the planes' end, but not at the row's: a longer text runs on into
  // the next row.
  count = std::min({count, static_cast<int>(record.Text.size()), kMenuCells - at});
  std::memcpy(menu.Chars + at, record.Text.data(), static_cast<size_t>(count));
  std::memset(menu.Attrs + at, record.Attr, static_cast<size_t>(count));
}

void PaintSaveState(DataBlock& d, std::string_view state) {
  ColorSet colors = ReadColorSet(d.Image);
  // Compares the characters, so any other text gets the Shift and Alt keys colour.
  Attribute attr = state == kSaveStateNotSaved ? colors.ChangedItem : colors.ShiftAltKeys;
  PaintStatus(d.Image.MenuImage, {attr, kSaveStateColumn, kStatusRow, state}, kSaveStateWidth);
}

}  // namespace qel
