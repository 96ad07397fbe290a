// Checking a stored settings image group by group. A value is impossible when this program
// never writes it: a flag other than 0 or 1, a position outside the history ring, a macro
// text without its end, a date no DOS clock gives, a count beyond its field, a colour whose
// text cannot be seen (foreground and background alike), a banner pause longer than the
// shipped one. Values of any byte (SaveFlags, the run counter) and working cells rebuilt at
// every start are not judged. Each group that fails gets its shipped values; sound groups
// stay as stored.
#include <algorithm>
#include <cstring>

#include "persist/image_loader.h"
#include "persist/shipped_image.h"
#include "state/menu_status.h"
#include "state/history.h"

namespace qel {
namespace {

// The menu's "Color" status, shown in the command-screen colour.
constexpr int kColorStatusCell = 2 * kMenuCols + 52, kColorStatusCells = 8;

bool IsFlag(uint8_t v) { return v <= 1; }

template <typename Values>
bool OneOf(const Values& values, uint8_t v) {
  return std::find(std::begin(values), std::end(values), v) != std::end(values);
}

template <typename T>
bool Same(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Copies the shipped field over the stored one if they differ; true when it did.
template <typename T>
bool Restore(T& field, const T& shipped) {
  if (Same(field, shipped)) return false;
  std::memcpy(&field, &shipped, sizeof(T));
  return true;
}

// The texts and counts the save prints and the fixed words of the layout. The path request's
// example cells are the last typed path and may hold anything.
ImageGroups RepairTexts(SettingsImage& s, const SettingsImage& shipped) {
  bool replaced = Restore(s.MenuImage.PlaneDistance, shipped.MenuImage.PlaneDistance);
  replaced |= Restore(s.CopyHead, shipped.CopyHead);
  replaced |= Restore(s.ExeText, shipped.ExeText);
  uint8_t example[kPathExampleBytes];
  std::memcpy(example, s.PathRequestBlock + kPathExampleOffset, kPathExampleBytes);
  std::memcpy(s.PathRequestBlock + kPathExampleOffset, shipped.PathRequestBlock + kPathExampleOffset,
              kPathExampleBytes);
  replaced |= Restore(s.PathRequestBlock, shipped.PathRequestBlock);
  std::memcpy(s.PathRequestBlock + kPathExampleOffset, example, kPathExampleBytes);
  replaced |= Restore(s.PathRequestEnd, shipped.PathRequestEnd);
  replaced |= Restore(s.PathPromptLine, shipped.PathPromptLine);
  replaced |= Restore(s.PathRequestLength, shipped.PathRequestLength);
  replaced |= Restore(s.MovePointerError, shipped.MovePointerError);
  replaced |= Restore(s.MovePointerErrorLength, shipped.MovePointerErrorLength);
  replaced |= Restore(s.WriteError, shipped.WriteError);
  replaced |= Restore(s.WriteErrorLength, shipped.WriteErrorLength);
  replaced |= Restore(s.CloseError, shipped.CloseError);
  replaced |= Restore(s.CloseErrorLength, shipped.CloseErrorLength);
  replaced |= Restore(s.ColorDigitsEnd, shipped.ColorDigitsEnd);
  return replaced ? kImageTexts : 0;
}

// Start-up puts these in place at every start; they are not judged.
ImageGroups RestoreRebuiltBytes(SettingsImage& s, const SettingsImage& shipped) {
  s.HistoryBuffer.EndMarker = shipped.HistoryBuffer.EndMarker;
  s.HistoryBuffer.Sentinel = shipped.HistoryBuffer.Sentinel;
  s.HistoryBuffer.Size = shipped.HistoryBuffer.Size;
  return 0;
}

// Text in an attribute is invisible when its foreground is its background (00h, 77h ...;
// bit 7 makes text blink, a bright foreground differs from every background).
bool Visible(uint8_t attribute) {
  constexpr uint8_t kForeground = 0x0F, kBackground = 0x07;
  return (attribute & kForeground) != ((attribute >> 4) & kBackground);
}

bool MenuColorsSound(const SettingsImage& s) {
  for (LeWord w : {s.MenuBorderColor, s.FKeyColor, s.ShiftAltColor, s.HeaderBoxColor}) {
    if (w.bytes[1] != 0 || !Visible(w.bytes[0])) return false;
  }
  return s.Zero == 0 && Visible(s.ChangedItemColor);
}

// The command-screen colour and its copies (the help box's, the colour command's text); an
// invisible help-box copy takes the command-screen colour again.
ImageGroups RepairScreenColor(SettingsImage& s, const SettingsImage& shipped) {
  ImageGroups replaced = 0;
  if (!Visible(s.CommandScreenColor)) {
    s.CommandScreenColor = shipped.CommandScreenColor;
    s.ColorCopy = shipped.ColorCopy;
    std::memcpy(s.ColorDigits, shipped.ColorDigits, sizeof s.ColorDigits);
    std::memset(s.MenuImage.Attrs + kColorStatusCell, s.CommandScreenColor, kColorStatusCells);
    replaced = kImageColors;
  }
  if (!Visible(s.HelpScreenColor)) {
    s.HelpScreenColor = s.CommandScreenColor;
    replaced = kImageColors;
  }
  return replaced;
}

// The high bytes of the four menu colour words are zero. The menu's attributes are drawn in
// these colours and are renewed with them, keeping the "Color" status in the command-screen
// colour.
ImageGroups RepairColors(SettingsImage& s, const SettingsImage& shipped) {
  ImageGroups replaced = RepairScreenColor(s, shipped);
  if (MenuColorsSound(s)) return replaced;
  s.ChangedItemColor = shipped.ChangedItemColor;
  s.Zero = 0;
  s.MenuBorderColor = shipped.MenuBorderColor;
  s.FKeyColor = shipped.FKeyColor;
  s.ShiftAltColor = shipped.ShiftAltColor;
  s.HeaderBoxColor = shipped.HeaderBoxColor;
  std::memcpy(s.MenuImage.Attrs, shipped.MenuImage.Attrs, sizeof s.MenuImage.Attrs);
  std::memset(s.MenuImage.Attrs + kColorStatusCell, s.CommandScreenColor, kColorStatusCells);
  return kImageColors;
}

// The built-in slots never change, nor do the three templates.
ImageGroups RepairFunctionKeys(SettingsImage& s, const SettingsImage& shipped) {
  bool replaced = false;
  for (int slot = 0; slot < kBuiltInSlots; ++slot)
    replaced |= Restore(s.SlotCommand[slot], shipped.SlotCommand[slot]);
  replaced |= Restore(s.MacroTypeAndRun, shipped.MacroTypeAndRun);
  replaced |= Restore(s.MacroType, shipped.MacroType);
  replaced |= Restore(s.DrivePath, shipped.DrivePath);
  return replaced ? kImageFunctionKeys : 0;
}

bool MacroSlotSound(const SettingsImage& s, int k) {
  auto command = static_cast<CommandId>(s.SlotCommand[kBuiltInSlots + k].Get());
  if (command != CommandId::NoCommand && command != CommandId::MacroType &&
      command != CommandId::MacroTypeAndRun) {
    return false;
  }
  return IsFlag(s.AlarmHoldFlags[k]) && std::memchr(s.MacroBuffer[k], kMacroTextEnd, kMacroTextMax + 1);
}

// A macro slot that fails is emptied, with its menu field.
ImageGroups RepairMacros(SettingsImage& s, const SettingsImage& shipped) {
  ImageGroups replaced = 0;
  for (int k = 0; k < kMacroSlots; ++k) {
    if (MacroSlotSound(s, k)) continue;
    s.SlotCommand[kBuiltInSlots + k] = shipped.SlotCommand[kBuiltInSlots + k];
    s.AlarmHoldFlags[k] = shipped.AlarmHoldFlags[k];
    std::memcpy(s.MacroBuffer[k], shipped.MacroBuffer[k], kMacroSlotBytes);
    int cell = MacroFieldCell(k);
    std::memcpy(s.MenuImage.Chars + cell, shipped.MenuImage.Chars + cell, kMacroFieldCells);
    std::memcpy(s.MenuImage.Attrs + cell, shipped.MenuImage.Attrs + cell, kMacroFieldCells);
    replaced = kImageMacros;
  }
  return replaced;
}

ImageGroups RepairHistory(SettingsImage& s, const SettingsImage& shipped) {
  const HistoryStorage& h = s.HistoryBuffer;
  const HistoryStateBlock& st = s.HistoryState;
  uint16_t write_pos = st.HistoryWritePos.Get();
  bool sound = h.Guard == kHistoryGuard && write_pos < kHistoryRingBytes &&
               h.Ring[write_pos] == kHistoryWriteMarker && st.HistoryViewPos.Get() < kHistoryRingBytes &&
               st.SelectedLength.Get() <= kHistoryEntryMax && IsFlag(st.HistoryNotEmpty) &&
               IsFlag(st.RecallMarker) && IsFlag(st.RecallInsertMode) && IsFlag(st.RecallOverflow) &&
               HistoryRingSound(s);
  if (sound) return 0;
  s.HistoryBuffer = shipped.HistoryBuffer;
  s.HistoryState = shipped.HistoryState;
  return kImageHistory;
}

bool DateSound(const StoredDate& d) {
  constexpr uint16_t kFirstYear = 1980, kLastYear = 2099;            // the years a DOS clock gives
  if (d.Year.Get() == 0 && d.Day == 0 && d.Month == 0) return true;  // no date
  return d.Year.Get() >= kFirstYear && d.Year.Get() <= kLastYear && d.Month >= 1 && d.Month <= 12 &&
         d.Day >= 1 && d.Day <= 31;
}

bool RecurBitsSound(uint8_t bits) {
  constexpr uint8_t kWeekdayMask = 0x07, kSaturday = 6;
  constexpr uint8_t kKinds[] = {0x00, 0x08, 0x10, 0x20, 0x40, 0x80, 0x30};
  uint8_t kind = bits & static_cast<uint8_t>(~kWeekdayMask);
  return (bits & kWeekdayMask) <= kSaturday && OneOf(kKinds, kind);
}

bool Digit(uint8_t c, char last = '9') { return c >= '0' && c <= last; }

bool TimeSound(const StoredTime& t) {
  constexpr uint8_t kHours = 24, kMinutes = 60;
  uint16_t alarm = t.AlarmTime.Get();
  bool am_pm = (t.AmPm[0] == 'a' || t.AmPm[0] == 'p') && t.AmPm[1] == 'm';
  return (t.Digits[0] == ' ' || Digit(t.Digits[0], '1')) && Digit(t.Digits[1]) && Digit(t.Digits[2], '5') &&
         Digit(t.Digits[3]) && am_pm && (alarm >> 8) < kHours && (alarm & 0xFF) < kMinutes;
}

bool ReminderSound(const ReminderBlock& r, int n) {
  constexpr uint8_t kStatuses[] = {0, 1, 2, 4};
  constexpr uint8_t kRecurKinds = 7;
  return OneOf(kStatuses, r.ReminderStatus[n]) && IsFlag(r.VisualFlag[n]) && IsFlag(r.SoundFlag[n]) &&
         DateSound(r.ReminderDate[n]) && DateSound(r.LastRecurDate[n]) && RecurBitsSound(r.RecurBits[n]) &&
         TimeSound(r.TimeRecord[n - 1]) && r.MessageRecord[n - 1].Count.Get() <= kMessageChars &&
         r.RecurKind[n] < kRecurKinds;
}

// A reminder that fails becomes a shipped one (On, no date, no time, blank message).
ImageGroups RepairReminders(SettingsImage& s, const SettingsImage& shipped) {
  ReminderBlock& r = s.ReminderData;
  const ReminderBlock& from = shipped.ReminderData;
  ImageGroups replaced = 0;
  for (int n = 1; n <= kReminderCount; ++n) {
    if (ReminderSound(r, n)) continue;
    r.ReminderStatus[n] = from.ReminderStatus[n];
    r.VisualFlag[n] = from.VisualFlag[n];
    r.SoundFlag[n] = from.SoundFlag[n];
    r.ReminderDate[n] = from.ReminderDate[n];
    r.LastRecurDate[n] = from.LastRecurDate[n];
    r.RecurBits[n] = from.RecurBits[n];
    r.TimeRecord[n - 1] = from.TimeRecord[n - 1];
    r.MessageRecord[n - 1] = from.MessageRecord[n - 1];
    r.RecurKind[n] = from.RecurKind[n];
    replaced = kImageReminders;
  }
  return replaced;
}

// The hotkey is Alt and a letter: the letter's scan code in the high byte.
bool HotkeyWordSound(LeWord w) {
  return w.bytes[0] == 0 && OneOf(kLetterScanCodes, w.bytes[1]);
}

ImageGroups RepairHotkey(SettingsImage& s, const SettingsImage& shipped) {
  if (HotkeyWordSound(s.Hotkey) && HotkeyWordSound(s.SavedHotkey) && IsFlag(s.HotkeyMode)) return 0;
  s.Hotkey = shipped.Hotkey;
  s.SavedHotkey = shipped.SavedHotkey;
  s.HotkeyMode = shipped.HotkeyMode;
  return kImageHotkey;
}

ImageGroups RepairSaveNotice(SettingsImage& s, const SettingsImage& shipped) {
  if (IsFlag(s.SaveNoticeSwitch) && (s.SaveNoticeForm == kNoticeFull || s.SaveNoticeForm == kNoticeTerse))
    return 0;
  s.SaveNoticeSwitch = shipped.SaveNoticeSwitch;
  s.SaveNoticeForm = shipped.SaveNoticeForm;
  return kImageSaveNotice;
}

// The path ends with a NUL inside its 60 bytes; its length word fits them.
ImageGroups RepairProgramPath(SettingsImage& s, const SettingsImage& shipped) {
  if (s.ProgramPathLength.Get() <= kProgramPathBytes && std::memchr(s.ProgramPath, 0, kProgramPathBytes)) {
    return 0;
  }
  s.ProgramPathLength = shipped.ProgramPathLength;
  std::memcpy(s.ProgramPath, shipped.ProgramPath, kProgramPathBytes);
  return kImageProgramPath;
}

// The pause only ever shrinks from its shipped length; a longer one would hold the banner
// for minutes.
ImageGroups RepairBannerPause(SettingsImage& s, const SettingsImage& shipped) {
  if (s.BannerPause.Get() <= shipped.BannerPause.Get()) return 0;
  s.BannerPause = shipped.BannerPause;
  return kImageBannerPause;
}

using GroupRepair = ImageGroups (*)(SettingsImage&, const SettingsImage&);
constexpr GroupRepair kGroupRepairs[] = {
    RepairTexts,      RestoreRebuiltBytes, RepairColors,      RepairFunctionKeys,
    RepairMacros,     RepairHistory,       RepairReminders,   RepairHotkey,
    RepairSaveNotice, RepairProgramPath,   RepairBannerPause,
};

}  // namespace

bool HoldsSettingsImage(const SettingsImage& image) {
  return std::memcmp(image.Marker, kImageMarker, sizeof kImageMarker) == 0;
}

ImageGroups RepairImage(SettingsImage& image) {
  const SettingsImage& shipped = ShippedImage();
  ImageGroups replaced = 0;
  for (GroupRepair repair : kGroupRepairs) replaced |= repair(image, shipped);
  return replaced;
}

}  // namespace qel
