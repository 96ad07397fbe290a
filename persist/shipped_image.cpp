// The shipped contents of the settings image, field by field.
#include "persist/shipped_image.h"

#include <cstring>
#include <string_view>

#include "state/history.h"

namespace qel {
namespace {

// Copies the text without adding a terminator. A longer text is cut to the field, and a shorter
// one leaves the field's remaining bytes as they were.
template <size_t N>
void Put(uint8_t (&field)[N], std::string_view text) {
  std::memcpy(field, text.data(), text.size() < N ? text.size() : N);
}

// The command number is the slot index plus one, so slot 0 gets command 1. ShippedMenu sizes its
// label list by the same kBuiltInSlots, so a change to the built-in keys concerns both.
void PutFunctionKeys(SettingsImage& s) {
  for (int slot = 0; slot < kBuiltInSlots; ++slot) s.SlotCommand[slot].Set(static_cast<uint16_t>(slot + 1));
  for (int slot = kBuiltInSlots; slot < kSlotCount; ++slot) {
    s.SlotCommand[slot].Set(static_cast<uint16_t>(CommandId::NoCommand));
  }
  s.MacroTypeAndRun.Set(static_cast<uint16_t>(CommandId::MacroTypeAndRun));
  s.MacroType.Set(static_cast<uint16_t>(CommandId::MacroType));
  s.DrivePath.Set(static_cast<uint16_t>(CommandId::DrivePath));
  std::memset(s.MacroBuffer, kMacroTextEnd, sizeof s.MacroBuffer);  // every text empty
}

// The ring holds only the write marker and the placeholder entry "nul".
void PutHistory(SettingsImage& s) {
  s.HistoryBuffer.Guard = kHistoryGuard;
  PutFreshHistory(s);
  SealHistory(s);
}

// Every reminder On with both alarm kinds, no date, once only, no time, a blank message.
void PutReminders(SettingsImage& s) {
  ReminderBlock& r = s.ReminderData;
  constexpr uint8_t kOn = 1, kUnusedByte = 0x88, kAlarmListEnd = 0xEE;
  constexpr uint16_t kEditorDateCell = 4;
  // Status entries are counted from 1; element 0 is not touched here.
  for (int n = 1; n <= kReminderCount; ++n) r.ReminderStatus[n] = kOn;
  std::memset(r.VisualFlag, 1, sizeof r.VisualFlag);
  std::memset(r.SoundFlag, 1, sizeof r.SoundFlag);
  r.ReminderDate[0].Year.Set(kEditorDateCell);
  r.LastRecurDate[0].Year.Set(kEditorDateCell);
  std::memset(r.Unused, kUnusedByte, sizeof r.Unused);
  for (StoredTime& t : r.TimeRecord) {
    Put(t.Digits, "0000");
    Put(t.AmPm, "pm");
  }
  std::memset(r.AlarmList, kAlarmListEnd, sizeof r.AlarmList);
  for (StoredMessage& m : r.MessageRecord) {
    // The count is the full width although the text is blank: the message is a row of spaces, not
    // one of length zero.
    m.Count.Set(kMessageChars);
    std::memset(m.Text, ' ', sizeof m.Text);
  }
}

// The path request, the copy command's head and the save's error texts.
void PutSaveTexts(SettingsImage& s) {
  s.ProgramPathLength.Set(1);  // start-up takes the path from behind the environment
  Put(s.CopyHead, "copy ");
  // The explicit length keeps the closing zero byte, at which a view made from the bare literal
  // would stop.
  Put(s.ExeText, std::string_view(".EXE\0", 5));
  std::string_view request_head =
      "\r\n        Unable to open file. Please enter the full pathname (with extension).\r\n\r\n"
      " i.e. C:\\PELTIMAR\\";
  // The head text is 101 bytes, so it ends where the example cells begin. The assert checks the
  // constant, not the text: a reworded head needs a new count.
  static_assert(kPathExampleOffset == 101);
  uint8_t* block = s.PathRequestBlock;
  std::memcpy(block, request_head.data(), request_head.size());
  std::memset(block + kPathExampleOffset, ' ', kPathExampleBytes);
  std::string_view request_tail = "\r\n\n      \xBA\r\n      \xBA\r\n";
  std::memcpy(block + kPathExampleOffset + kPathExampleBytes, request_tail.data(), request_tail.size());
  // The tail is 3 + 7 + 2 + 7 + 2 = 21 bytes, so the pieces fill 101 + 50 + 21 = 172 bytes without
  // a gap.
  static_assert(kPathExampleOffset + kPathExampleBytes + 21 == kPathRequestBytes);
  s.PathRequestLength.Set(kPathRequestBytes);
  Put(s.PathPromptLine,
      "      \xC8\xCD\xCD\x1A\xCD\xCD\x1A\xCD\xCD\x1A pathname  [to abort hit Ctrl-brk then <cr>]");
  Put(s.MovePointerError, "Move Pointer Error.");
  // The error lengths are those of the fields, so padding after a shorter text would be counted
  // too.
  s.MovePointerErrorLength.Set(sizeof s.MovePointerError);
  Put(s.WriteError, "Write to File Error.");
  s.WriteErrorLength.Set(sizeof s.WriteError);
  Put(s.CloseError, "Close File Error.");
  s.CloseErrorLength.Set(sizeof s.CloseError);
  s.SaveNoticeSwitch = 1;
  s.SaveNoticeForm = kNoticeFull;
}

void PutColors(SettingsImage& s) {
  s.ChangedItemColor = kShippedChangedItemColor;
  s.MenuBorderColor.Set(kShippedMenuBorderColor);
  s.FKeyColor.Set(kShippedFKeyColor);
  s.ShiftAltColor.Set(kShippedShiftAltColor);
  s.HeaderBoxColor.Set(kShippedHeaderBoxColor);
  s.CommandScreenColor = kShippedCommandScreenColor;
  s.HelpScreenColor = kShippedCommandScreenColor;
  s.ColorCopy = kShippedCommandScreenColor;
  // The digits below are spelled out by hand; a new colour stops the build here until they are
  // changed with it.
  static_assert(kShippedCommandScreenColor == 0x1B);
  Put(s.ColorDigits, "1B");
  Put(s.ColorDigitsEnd, "\r\n$");
}

SettingsImage Build() {
  SettingsImage s{};
  PutColors(s);
  std::memcpy(s.Marker, kImageMarker, sizeof s.Marker);
  s.Reserved28 = 0x19;
  PutFunctionKeys(s);
  PutHistory(s);
  // Drawn from the same shipped colour constants that PutColors stores, so picture and colour
  // fields agree.
  s.MenuImage = ShippedMenu();
  PutReminders(s);
  s.BannerPause.Set(kShippedBannerPause);
  s.RunCounter.Set(0);
  PutSaveTexts(s);
  s.Hotkey.Set(kShippedHotkey);
  // Current and saved values start equal, here and in the two flag bytes below, so comparing them
  // shows no change.
  s.SavedHotkey.Set(kShippedHotkey);
  s.HotkeyMode = 0;
  s.SaveFlags = kShippedSaveFlags;
  s.LastSaveFlags = kShippedSaveFlags;
  std::memset(s.ChimeDone, 0xFF, sizeof s.ChimeDone);
  return s;
}

}  // namespace

// Built on the first call and kept until the program ends; callers share this one constant image
// and need a copy to alter anything.
const SettingsImage& ShippedImage() {
  static const SettingsImage image = Build();
  return image;
}

}  // namespace qel
