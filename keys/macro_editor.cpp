/*
 * Takes a function key and then its new text on the top screen row, and stores the text together
 * with the command that will run it. EditKeys leads: ChooseKey yields a slot, EntryKey handles
 * each keystroke, FinishEntry closes the text and StoreResult derives the slot's command.
 * Keystrokes go straight into the macro buffer through Entry, with no working copy, so the old
 * text is gone once entry begins and Escape merely ends the new one. FinishEntry has to precede
 * StoreResult, which reads the text back up to its "$".
 */
#include "keys/macro_editor.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "console/console.h"
#include "keys/function_keys.h"
#include "keys/macros.h"
#include "keys/menu.h"
#include "state/save_state.h"
#include "platform/bios.h"
#include "platform/scan_codes.h"

namespace qel {
namespace {

constexpr std::string_view kKeyChoiceText =
    " F1 = View Macros    ESC = Abort    Press Key Combination to EDIT [            ]";
constexpr PromptRecord kKeyChoicePrompt{0, 80, 67, kKeyChoiceText};
constexpr std::string_view kTextEntryText = " ESC, RET or Alt[-] ends. Enter Macro:                      ";
constexpr PromptRecord kTextEntryPrompt{0, 60, 39, kTextEntryText};
constexpr uint16_t kTextEntryFillWidth = 59;
constexpr uint16_t kFullRowFill = 80;

constexpr int kKeyNameColumn = 67, kKeyNameCells = 12;
constexpr int kFieldColumn = 39, kFieldCells = 41;
constexpr int kFieldShownChars = kFieldCells - 1;  // the last cell is the cursor's
constexpr int kEntryPlaces = 79;
// Keeps the slot within its 80 bytes. The longest text comes from Alt-minus at 76 stored bytes:
// its two bytes make 78, so the "$" lands at index 78 and BackStep at 79.
constexpr int kEntryLimit = kEntryPlaces - 2;  // 77 bytes: only Backspace then
constexpr int kSlotsPerModifier = 10;

constexpr uint8_t kBackspace = 0x08, kEscape = 0x1B, kBlank = ' ';
constexpr uint8_t kReturnShown = 0xAA;

// The text as it is typed into the slot.
struct Entry {
  uint8_t* slot;
  int stored = 0;
  int mark = 0;  // return position: characters before it plus one; 0 for none
  bool ended = false;
};

// Takes macro slots 11 to 40 only, as index must stay within kModifier. Slot 25 gives index (25 -
// 11) / 10 = 1 and number 25 - 10 - 10 = 5, so Ctrl-F5.
std::string KeyName(int slot) {
  static constexpr std::string_view kModifier[] = {"Shift-F", "Ctrl-F", "Alt-F"};
  int index = (slot - kFirstMacroSlot) / kSlotsPerModifier;
  int number = slot - kBuiltInSlots - index * kSlotsPerModifier;
  return std::string(kModifier[index]) + std::to_string(number);
}

void ShowKeyName(Machine& m, int slot) {
  std::string name = KeyName(slot);
  SetCursor(m, ScreenPos(0, kKeyNameColumn));
  bios::WriteCell(m, kBlank, kMessageAttribute, kKeyNameCells);
  SetCursor(m, ScreenPos(0, kKeyNameColumn + (kKeyNameCells - static_cast<int>(name.size())) / 2));
  for (char ch : name) bios::Teletype(m, static_cast<uint8_t>(ch));
}

// The visible end of the text: the last 40 characters, the cursor in the cell behind them.
void ShowField(Machine& m, const Entry& e) {
  // With 50 bytes stored, from is 10: cells 0 to 39 show bytes 10 to 49 and cell 40 stays blank
  // for the cursor.
  int from = std::max(0, e.stored - kFieldShownChars);
  for (int cell = 0; cell < kFieldCells; ++cell) {
    int i = from + cell;
    uint8_t ch = kBlank;
    if (i < e.stored) {
      ch = e.slot[i];
      // Alt-minus stores a NUL and a Return and shows as one AAh: the Return behind the NUL
      // takes no cell of its own.
      bool hold_return = ch == kCarriageReturn && i > 0 && e.slot[i - 1] == kAlarmHoldMark;
      if (ch == kCarriageReturn) ch = hold_return ? kBlank : kReturnShown;
      if (ch == kAlarmHoldMark) ch = kReturnShown;
    }
    SetCursor(m, ScreenPos(0, kFieldColumn + cell));
    bios::WriteCell(m, ch, kMessageAttribute, 1);
  }
  SetCursor(m, ScreenPos(0, kFieldColumn + std::min(e.stored - from, kFieldCells - 1)));
}

void Store(Entry& e, uint8_t ch) { e.slot[e.stored++] = ch; }

// One key of the entry.
void EntryKey(Machine& m, DataBlock& d, Entry& e, KeyWord key) {
  uint8_t ch = key.Char();
  if (ch == kBackspace) {
    if (e.stored == 0) return;
    --e.stored;
    e.slot[e.stored] = kMacroTextEnd;
    e.slot[e.stored + 1] = kMacroTextEnd;
    e.mark = std::min(e.mark, e.stored + 1);  // the return position stays within the text
    ShowField(m, e);
    return;
  }
  if (e.stored >= kEntryLimit) return;
  if (ch == kBlank && e.stored == 0) return;
  if (ch == kEscape) {
    e.ended = true;
    return;
  }
  if (ch == kCarriageReturn) {
    Store(e, kCarriageReturn);
    e.ended = true;
  } else if (ch == 0) {
    if (key.Scan() == scan::kAltMinus) {
      Store(e, kAlarmHoldMark);
      Store(e, kCarriageReturn);
      d.Line.AlarmHoldRequest = true;
      e.ended = true;
    } else if (key.Scan() == scan::kTab) {
      // After 3 characters the mark becomes 4; the offset of one lets 0 mean no mark even for a
      // Tab at the very start. A later Tab moves it.
      e.mark = e.stored + 1;
      return;
    } else {
      if (key.Scan() == scan::kF1) {
        ShowMenu(m, d);
        ShowField(m, e);
      }
      return;
    }
  } else if (ch == kMacroTextEnd) {
    return;  // "$" ends a text for every reader: never part of one
  } else {
    Store(e, ch);
  }
  ShowField(m, e);
}

// Ends the text: its "$", the Return dropped behind a return position, BackStep.
void FinishEntry(Entry& e) {
  uint8_t back_step = 0;
  if (e.mark != 0) {
    if (e.stored > 0 && e.slot[e.stored - 1] == kCarriageReturn) --e.stored;
    // Tab after 3 characters, then 5 more and Return: the mark is 4, stored falls from 9 to 8, and
    // 8 - 3 gives a BackStep of 5.
    back_step = static_cast<uint8_t>(std::max(0, e.stored - (e.mark - 1)));
  }
  e.slot[e.stored] = kMacroTextEnd;
  e.slot[e.stored + 1] = back_step;
}

void StoreResult(Machine& m, DataBlock& d, int slot, const Entry& e) {
  int macro = slot - kFirstMacroSlot;
  PaintMacroField(d, macro, e.mark != 0);
  MacroText text = ReadMacroText(e.slot);
  uint16_t command = static_cast<uint16_t>(CommandId::NoCommand);
  if (text.length > 0) {
    // Only a Return left in the text selects the running command. FinishEntry drops the closing
    // Return when a return position was set, so such a text is only typed.
    bool runs = std::find(e.slot, e.slot + text.length, kCarriageReturn) != e.slot + text.length;
    command = runs ? d.Image.MacroTypeAndRun.Get() : d.Image.MacroType.Get();
  }
  d.Image.SlotCommand[slot - 1].Set(command);
  d.Image.SaveFlags &= static_cast<uint8_t>(~(kMacrosSavedBit | kFileOpenedBit));
  UpdateSaveState(d);
  ShowMenu(m, d);
  // EditKeys clears the request before the entry and Alt-minus sets it, so the flag describes this
  // text and not an earlier command.
  d.Image.AlarmHoldFlags[macro] = d.Line.AlarmHoldRequest ? 1 : 0;
  d.Line.AlarmHoldRequest = false;
}

// The key to edit; 0 after Escape.
int ChooseKey(Machine& m, DataBlock& d) {
  for (;;) {
    // The range starts behind F10, so the built-in keys are refused; F1 still gets through as
    // kView because the decoder tests it before the range.
    DecodedKey key = DecodeFunctionKey(m, d, DecodeMode::SelectMode, kScanAfterF10, scan::kAltF10);
    switch (key.kind) {
      case DecodedKey::kSlot: return key.slot;
      case DecodedKey::kEscape: return 0;
      case DecodedKey::kView:
        ShowMenu(m, d);
        SetCursor(m, ScreenPos(0, kKeyChoicePrompt.CursorColumn));
        break;
      case DecodedKey::kRefused: break;
    }
  }
}

}  // namespace

ResultCode EditKeys(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  d.Line.AlarmHoldRequest = false;
  c.MessageRow = 0;
  c.MessageAttribute = kMessageAttribute;
  c.MessageFillWidth = kFullRowFill;
  c.RowSavePending = true;
  ShowMessageLine(m, c, kKeyChoicePrompt);

  if (int slot = ChooseKey(m, d)) {
    ShowKeyName(m, slot);
    c.MessageFillWidth = kTextEntryFillWidth;
    ShowMessageLine(m, c, kTextEntryPrompt);
    c.MessageFillWidth = kFullRowFill;
    // The first key is read before the field is blanked, because field columns 39 to 79 include
    // the key name at 67 to 78.
    KeyWord key = bios::ReadKey(m);
    SetCursor(m, ScreenPos(0, kFieldColumn));
    bios::WriteCell(m, kBlank, kMessageAttribute, kFieldCells);

    Entry e{.slot = d.Image.MacroBuffer[slot - kFirstMacroSlot]};
    e.slot[0] = kMacroTextEnd;  // the new text replaces the old one from its first key on
    e.slot[1] = kMacroTextEnd;
    for (;;) {
      EntryKey(m, d, e, key);
      if (e.ended) break;
      key = bios::ReadKey(m);
    }
    FinishEntry(e);
    StoreResult(m, d, slot, e);
  }
  c.RowSavePending = true;
  RestoreMessageRow(m, c);
  d.Line.ShiftHeld = false;
  return ResultDone;
}

}  // namespace qel
