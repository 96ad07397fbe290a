// Change tracking of the setting groups.
#include "state/save_state.h"

#include "state/color_set.h"
#include "state/menu_status.h"

namespace qel {
namespace {

// Applied to the XOR of SaveFlags and LastSaveFlags, so a difference in bit 7 alone never counts
// as an unsaved change.
constexpr uint8_t kComparedBits = 0x7F;  // bit 7 only says that the file was opened
constexpr uint8_t kSwitchBits = kClockOnBit | kTonesOnBit;
// The hotkey's bit is absent because StartSaveTracking sets it separately, together with
// SavedHotkey.
constexpr uint8_t kStartUnchangedBits =
    kRemindersSavedBit | kHistorySavedBit | kColorsSavedBit | kMacrosSavedBit | kFileOpenedBit;
// Row 2, columns 14 to 27: the tone and clock records and what lies between them.
constexpr int kSwitchAreaColumn = kTonesColumn;
constexpr int kSwitchAreaCells = 14;

void SetBit(uint8_t& flags, uint8_t bit, bool on) {
  flags = static_cast<uint8_t>(on ? flags | bit : flags & ~bit);
}

// The summary's groups: its text and the test that marks it changed.
struct SummaryGroup {
  const char* text;  // 10 characters, the first one the mark
  bool (*changed)(uint8_t flags, uint8_t last);
};
// Rows appear in the box in this order. The first five tests read a bit that is clear once the
// group has changed. The switch bits hold on or off instead, so only a comparison with the last
// save shows a change: tones on in both bytes gives 0 and no mark.
constexpr SummaryGroup kSummaryGroups[] = {
    {"* macros  ", [](uint8_t f, uint8_t) { return (f & kMacrosSavedBit) == 0; }},
    {"* colors  ", [](uint8_t f, uint8_t) { return (f & kColorsSavedBit) == 0; }},
    {"* buffer  ", [](uint8_t f, uint8_t) { return (f & kHistorySavedBit) == 0; }},
    {"* alarms  ", [](uint8_t f, uint8_t) { return (f & kRemindersSavedBit) == 0; }},
    {"* hotkey  ", [](uint8_t f, uint8_t) { return (f & kHotkeySavedBit) == 0; }},
    {"* tones   ", [](uint8_t f, uint8_t l) { return ((f ^ l) & kTonesOnBit) != 0; }},
    {"* clock   ", [](uint8_t f, uint8_t l) { return ((f ^ l) & kClockOnBit) != 0; }},
};
constexpr int kSummaryInnerCells = 10;

}  // namespace

ColorCopies CurrentColors(const SettingsImage& image) {
  ColorSet colors = ReadColorSet(image);
  return ColorCopies{.CommandScreen = colors.CommandScreen,
                     .MenuBorder = colors.MenuBorder,
                     .FKeys = colors.FKeys,
                     .ShiftAltKeys = colors.ShiftAltKeys,
                     .HeaderBoxes = colors.HeaderBoxes};
}

HistoryPosition CurrentHistoryPosition(const SettingsImage& image) {
  return HistoryPosition{.LengthWord = image.HistoryState.SelectedLength.Get(),
                         .WritePos = image.HistoryState.HistoryWritePos.Get()};
}

// Only attribute bytes in the image change, the characters stay: row 2 from column 14 is cells 174
// to 187 of the plane.
void UnmarkSwitchArea(DataBlock& d) {
  Attribute colour = ReadColorSet(d.Image).ShiftAltKeys;
  uint8_t* attrs = d.Image.MenuImage.Attrs + kStatusRow * kMenuCols + kSwitchAreaColumn;
  for (int i = 0; i < kSwitchAreaCells; ++i) attrs[i] = colour;
}

void TakeSaveCopies(DataBlock& d) {
  d.Save.SavedColors = CurrentColors(d.Image);
  d.Save.SavedHistory = CurrentHistoryPosition(d.Image);
}

// The OR leaves both switch bits as loaded. LastSaveFlags must be copied after the last bit is
// set, or the first comparison would already report a change.
void StartSaveTracking(DataBlock& d) {
  SettingsImage& s = d.Image;
  s.SaveFlags |= kStartUnchangedBits;
  s.SavedHotkey = s.Hotkey;
  SetBit(s.SaveFlags, kHotkeySavedBit, true);
  s.LastSaveFlags = s.SaveFlags;
  TakeSaveCopies(d);
  d.Save.UnsavedChanges = false;
}

// The macro and reminder bits are used as found; the other three are recomputed by value, so
// undoing a change makes its group count as saved again. For example, 0x7F with a new hotkey
// becomes 0x7B, which differs from a last 0x7F by 0x04; the old hotkey brings back 0x7F.
void UpdateSaveState(DataBlock& d) {
  SettingsImage& s = d.Image;
  SetBit(s.SaveFlags, kHotkeySavedBit, s.Hotkey.Get() == s.SavedHotkey.Get());
  SetBit(s.SaveFlags, kHistorySavedBit, CurrentHistoryPosition(s) == d.Save.SavedHistory);
  SetBit(s.SaveFlags, kColorsSavedBit, CurrentColors(s) == d.Save.SavedColors);
  bool differs = ((s.SaveFlags ^ s.LastSaveFlags) & kComparedBits) != 0;
  d.Save.UnsavedChanges = differs;
  PaintSaveState(d, differs ? kSaveStateNotSaved : kSaveStateSaved);
}

void RefreshSaveState(DataBlock& d, bool at_end_of_save) {
  UpdateSaveState(d);
  const SettingsImage& s = d.Image;
  if (!d.Save.UnsavedChanges) {
    PaintSaveState(d, at_end_of_save ? kSaveStateSaved : kSaveStateNone);
    UnmarkSwitchArea(d);
  } else if (((s.SaveFlags ^ s.LastSaveFlags) & kSwitchBits) == 0) {
    // Another group differs, so the "not saved" state that UpdateSaveState painted stays.
    UnmarkSwitchArea(d);
  } else {
    PaintSaveState(d, kSaveStateNotSaved);
  }
}

// The rows follow each other without line breaks, 9 times 12 characters in code page 437
// line-drawing codes, so the caller has to split them.
std::string SaveSummaryBox(const DataBlock& d) {
  const SettingsImage& s = d.Image;
  std::string box;
  box += '\xDA';
  box.append(kSummaryInnerCells, '\xC4');
  box += '\xBF';
  for (const SummaryGroup& g : kSummaryGroups) {
    box += '\xB3';
    box += g.changed(s.SaveFlags, s.LastSaveFlags) ? '*' : ' ';
    // Skips the text's own mark, already written as a star or blank; each text therefore needs its
    // full 10 characters.
    box.append(g.text + 1, kSummaryInnerCells - 1);
    box += '\xB3';
  }
  box += '\xC0';
  box.append(kSummaryInnerCells, '\xC4');
  box += '\xD9';
  return box;
}

}  // namespace qel
