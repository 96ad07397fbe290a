/*
 * Builds macro slots in a shell's image before it starts, and reads characters without their
 * attributes from video memory or the menu image.
 */
#include "tests/keys/keys_fixture.h"

#include <cstring>

#include "console/console.h"

namespace qel::keystest {

void PutMacro(ShellOptions& o, int macro, std::string_view text, uint8_t back_step, uint8_t hold) {
  uint8_t* slot = o.image.MacroBuffer[macro];
  // The slot must have room for text.size() + 2 bytes: "old" fills 0 to 2, its end mark 3 and its
  // back step 4.
  std::memcpy(slot, text.data(), text.size());
  slot[text.size()] = kMacroTextEnd;
  slot[text.size() + 1] = back_step;
  // Empty text is tested first; otherwise a carriage return anywhere in it, not just at the end,
  // selects type-and-run.
  CommandId id = text.empty()                               ? CommandId::NoCommand
                 : text.find('\r') != std::string_view::npos ? CommandId::MacroTypeAndRun
                                                             : CommandId::MacroType;
  o.image.SlotCommand[kBuiltInSlots + macro].Set(static_cast<uint16_t>(id));
  o.image.AlarmHoldFlags[macro] = hold;
}

std::string ScreenChars(ShellRun& s, int row, int col, int count) {
  const uint8_t* cells = VideoCells(s.m(), s.data().Console);
  std::string out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>(cells[CellOffset(row, col + i)]));
  return out;
}

std::string MenuChars(const MenuPlanes& menu, int row, int col, int count) {
  return std::string(reinterpret_cast<const char*>(menu.Chars + row * kMenuCols + col), static_cast<size_t>(count));
}

}  // namespace qel::keystest
