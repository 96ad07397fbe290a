#include "keys/function_keys.h"

#include <array>

#include "console/console.h"
#include "keys/color_command.h"
#include "keys/color_set.h"
#include "keys/macro_editor.h"
#include "keys/macros.h"
#include "keys/menu.h"
#include "keys/switches.h"
#include "platform/dos.h"

namespace qel {
namespace {

constexpr uint8_t kExtendedPrefix = 0x00;
constexpr uint8_t kEscapeChar = 0x1B;
constexpr int kFirstClockRow = 23;
constexpr uint8_t kFirstSlotOffsetLow = scan::kF1 - 1;       // F1 gives slot 1
constexpr uint8_t kFirstSlotOffsetHigh = scan::kShiftF1 - kFirstMacroSlot;  // Shift-F1 gives 11
constexpr const char* kNoCommandText = "No command entered for this key.\r\n$";

// A command's routine; `text` is the slot's text (a macro's 80-byte area), null for the
// built-ins, which have no use for it.
using KeyCommand = ResultCode (*)(Machine&, DataBlock&, uint8_t* text);

// A command whose routine is not part of the program yet: nothing happens.
ResultCode NotYetThere(Machine&, DataBlock&, uint8_t*) { return ResultUnchanged; }

// Routines by command identifier, one row a command in CommandId's order (its values start
// at 1); the checks below fail the build when a row is missing or out of place.
struct CommandRow {
  CommandId id;
  KeyCommand run;
};
constexpr CommandRow kCommands[] = {
    {CommandId::ShowMenu, [](Machine& m, DataBlock& d, uint8_t*) { return ShowMenu(m, d); }},
    {CommandId::ExitCommand, [](Machine& m, DataBlock& d, uint8_t*) { return d.Calls.ExitCommand(m, d); }},
    {CommandId::ToneSwitch, [](Machine& m, DataBlock& d, uint8_t*) { return ToneSwitch(m, d); }},
    {CommandId::ClockSwitch, [](Machine& m, DataBlock& d, uint8_t*) { return ClockSwitch(m, d); }},
    {CommandId::ColorCommand, [](Machine& m, DataBlock& d, uint8_t*) { return ColorCommand(m, d); }},
    {CommandId::SaveSettings, [](Machine& m, DataBlock& d, uint8_t*) { return d.Calls.SaveSettings(m, d); }},
    {CommandId::ReminderScreen, [](Machine& m, DataBlock& d, uint8_t*) { return d.Calls.ReminderScreen(m, d); }},
    {CommandId::RecallBrowser, [](Machine& m, DataBlock& d, uint8_t*) { return d.Calls.RecallBrowser(m, d); }},
    {CommandId::ClearScreen, [](Machine& m, DataBlock& d, uint8_t*) { return ClearScreen(m, d); }},
    {CommandId::EditKeys, [](Machine& m, DataBlock& d, uint8_t*) { return EditKeys(m, d); }},
    {CommandId::MacroTypeAndRun,
     [](Machine& m, DataBlock& d, uint8_t* text) { return text ? MacroTypeAndRun(m, d, text) : ResultUnchanged; }},
    {CommandId::MacroType,
     [](Machine& m, DataBlock& d, uint8_t* text) { return text ? MacroType(m, d, text) : ResultUnchanged; }},
    {CommandId::DrivePath, NotYetThere},  // run by the line editor itself, never from a slot
    {CommandId::NoCommand, [](Machine& m, DataBlock& d, uint8_t*) { return NoCommand(m, d); }},
};

constexpr bool RowsInCommandIdOrder() {
  for (size_t i = 0; i < std::size(kCommands); ++i) {
    if (static_cast<size_t>(kCommands[i].id) != i + 1) return false;
  }
  return true;
}
static_assert(std::size(kCommands) == static_cast<size_t>(CommandId::NoCommand), "a row for every CommandId");
static_assert(RowsInCommandIdOrder(), "kCommands in CommandId's order");

KeyCommand CommandOf(uint16_t id) {
  // An identifier no slot can hold behaves as an empty macro key.
  if (id == 0 || id > std::size(kCommands)) id = static_cast<uint16_t>(CommandId::NoCommand);
  return kCommands[id - 1].run;
}

}  // namespace

int SlotOfScan(uint8_t scan, uint8_t lowest, uint8_t highest) {
  if (scan < lowest || scan > highest) return 0;
  if (scan >= kScanAfterF10 && scan <= kScanBeforeShiftF1) return 0;
  if (scan < scan::kF1 || scan > scan::kAltF10) return 0;
  return scan <= scan::kF10 ? scan - kFirstSlotOffsetLow : scan - kFirstSlotOffsetHigh;
}

DecodedKey DecodeFunctionKey(Machine& m, DataBlock& d, DecodeMode mode, uint8_t lowest, uint8_t highest) {
  if (GetCursor(m).Row() >= kFirstClockRow) ClearClockArea(d.Console);
  uint8_t ch = dos::ReadCharNoEcho(m);
  while (ch != kExtendedPrefix) {
    if (ch == kEscapeChar) return {DecodedKey::kEscape};
    ch = dos::ReadCharNoEcho(m);
  }
  uint8_t scan = dos::ReadCharNoEcho(m);
  if (mode == DecodeMode::SelectMode && scan == scan::kF1) return {DecodedKey::kView};
  int slot = SlotOfScan(scan, lowest, highest);
  if (slot == 0) return {DecodedKey::kRefused};
  d.Image.CurrentSlot.Set(static_cast<uint16_t>(2 * slot));
  return {DecodedKey::kSlot, slot};
}

int CurrentSlot(const DataBlock& d) { return d.Image.CurrentSlot.Get() / 2; }

ResultCode DispatchFunctionKey(Machine& m, DataBlock& d) {
  DecodedKey key = DecodeFunctionKey(m, d, DecodeMode::CommandLine, scan::kF1, scan::kAltF10);
  if (key.kind != DecodedKey::kSlot) return ResultUnchanged;
  OwnScreenScope own_screen(m, d.Console);  // the command's screens: menu, exit, save, colours ...
  uint8_t* text = nullptr;
  if (key.slot >= kFirstMacroSlot) {
    int macro = key.slot - kFirstMacroSlot;
    d.Line.AlarmHoldRequest = d.Image.AlarmHoldFlags[macro] != 0;
    text = d.Image.MacroBuffer[macro];
  } else {
    d.Line.AlarmHoldRequest = false;
  }
  return CommandOf(d.Image.SlotCommand[key.slot - 1].Get())(m, d, text);
}

ResultCode NoCommand(Machine& m, DataBlock&) {
  dos::PrintText(m, kNoCommandText);
  return ResultNewLine;
}

}  // namespace qel
