// Change tracking: a table of changes, the save state the menu shows and the exit's summary.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "keys/menu.h"
#include "state/save_state.h"
#include "persist/shipped_image.h"
#include "state/history.h"

namespace qel {
namespace {

// Changes fields of a shipped image under save tracking and checks what the tracker then reports.
// StartSaveTracking must run before a change, because it takes the state that later counts as
// saved. UpdateSaveState or RefreshSaveState then compares and paints, and the results are read
// from Save.UnsavedChanges, from the menu's status row and from the marks in SaveSummaryBox. The
// text painted here at the start is neither of the two that the table test expects, so a match
// there shows that the update wrote the cells.
std::unique_ptr<DataBlock> Started() {
  auto d = std::make_unique<DataBlock>();
  d->Image = ShippedImage();
  StartSaveTracking(*d);
  PaintSaveState(*d, kSaveStateNone);
  return d;
}

// Takes the full kSaveStateWidth cells from the character plane, so the padding blanks of the text
// are compared too.
std::string SaveStateShown(const DataBlock& d) {
  return std::string(reinterpret_cast<const char*>(d.Image.MenuImage.Chars + kStatusRow * kMenuCols + kSaveStateColumn),
                     kSaveStateWidth);
}

// The marks of the summary's seven rows, "*" or blank each.
std::string SummaryMarks(const DataBlock& d) {
  std::string box = SaveSummaryBox(d);
  std::string marks;
  // The box is one string of 12-character rows without line breaks, and row 0 is the frame. The
  // mark is the first cell inside the left border: index 13 for row 1, index 85 for row 7.
  for (int row = 1; row <= 7; ++row) marks += box[static_cast<size_t>(row * 12 + 1)];
  return marks;
}

struct ChangeCase {
  const char* name;
  std::function<void(DataBlock&)> change;
  // Compared with UnsavedChanges, and also picks which status text is expected.
  uint8_t unsaved;
  const char* marks;  // macros colors buffer alarms hotkey tones clock
};

// The saved bits work in reverse: clearing one marks its group as changed. The cases that clear
// kFileOpenedBit along with a group bit expect one mark, and the case that clears it alone expects
// none.
const ChangeCase kChangeCases[] = {
    {.name = "nothing", .change = [](DataBlock&) {}, .unsaved = 0, .marks = "       "},
    {.name = "macro", .change = [](DataBlock& d) { d.Image.SaveFlags &= ~(kMacrosSavedBit | kFileOpenedBit); },
     .unsaved = 1, .marks = "*      "},
    {.name = "command-screen colour", .change = [](DataBlock& d) { d.Image.CommandScreenColor = 0x1E; },
     .unsaved = 1, .marks = " *     "},
    {.name = "menu border colour", .change = [](DataBlock& d) { d.Image.MenuBorderColor.Set(0x02); },
     .unsaved = 1, .marks = " *     "},
    {.name = "colour set back", .change = [](DataBlock& d) {
       d.Image.HeaderBoxColor.Set(0x0E);
       // The update in between lets the change be noticed first, so the case fails if the state
       // sticks once it is set.
       UpdateSaveState(d);
       d.Image.HeaderBoxColor.Set(kShippedHeaderBoxColor);
     }, .unsaved = 0, .marks = "       "},
    {.name = "history line", .change = [](DataBlock& d) {
       const uint8_t line[] = "dir /w\r";
       // The length 7 counts the carriage return and leaves out the literal's closing NUL.
       AppendHistory(d.Image, line, 7);
     }, .unsaved = 1, .marks = "  *    "},
    {.name = "recall selection", .change = [](DataBlock& d) { d.Image.HistoryState.SelectedLength.Set(5); },
     .unsaved = 1, .marks = "  *    "},
    {.name = "reminders", .change = [](DataBlock& d) { d.Image.SaveFlags &= ~(kRemindersSavedBit | kFileOpenedBit); },
     .unsaved = 1, .marks = "   *   "},
    {.name = "hotkey", .change = [](DataBlock& d) { d.Image.Hotkey.Set(0x1E00); }, .unsaved = 1, .marks = "    *  "},
    {.name = "tones", .change = [](DataBlock& d) { d.Image.SaveFlags ^= kTonesOnBit; }, .unsaved = 1, .marks = "     * "},
    {.name = "clock", .change = [](DataBlock& d) { d.Image.SaveFlags ^= kClockOnBit; }, .unsaved = 1, .marks = "      *"},
    {.name = "clock twice", .change = [](DataBlock& d) { d.Image.SaveFlags ^= kClockOnBit; UpdateSaveState(d);
                                                         d.Image.SaveFlags ^= kClockOnBit; },
     .unsaved = 0, .marks = "       "},
    {.name = "file-opened bit alone", .change = [](DataBlock& d) { d.Image.SaveFlags &= ~kFileOpenedBit; },
     .unsaved = 0, .marks = "       "},
    {.name = "everything", .change = [](DataBlock& d) {
       // Flips both switches and clears both saved bits in one value; the other four marks come
       // from the fields set below.
       d.Image.SaveFlags = static_cast<uint8_t>((d.Image.SaveFlags ^ (kClockOnBit | kTonesOnBit)) &
                                                ~(kMacrosSavedBit | kRemindersSavedBit));
       d.Image.FKeyColor.Set(0x0A);
       d.Image.Hotkey.Set(0x1E00);
       d.Image.HistoryState.HistoryWritePos.Set(9);
     }, .unsaved = 1, .marks = "*******"},
};

TEST(SaveState, TableOfChangesGivesTheSaveStateAndTheSummaryMarks) {
  for (const ChangeCase& c : kChangeCases) {
    SCOPED_TRACE(c.name);
    auto d = Started();
    c.change(*d);
    UpdateSaveState(*d);
    EXPECT_EQ(d->Save.UnsavedChanges, c.unsaved);
    EXPECT_EQ(SaveStateShown(*d), c.unsaved ? kSaveStateNotSaved : kSaveStateSaved);
    EXPECT_EQ(SummaryMarks(*d), c.marks);
  }
}

TEST(SaveState, StartUpCountsEveryGroupUnchangedWhateverTheFileStored) {
  DataBlock d;
  d.Image = ShippedImage();
  d.Image.SaveFlags = kClockOnBit;  // as a save after changes writes it: groups marked changed
  // Both stored comparison values are made wrong on purpose: the shipped hotkey is 0x2500, not
  // 0x1000. Tracking has to take them afresh from the current state.
  d.Image.LastSaveFlags = 0;
  d.Image.SavedHotkey.Set(0x1000);
  StartSaveTracking(d);
  // 0xFD is every bit except 0x02, so the group bits that came in clear are set again while one
  // bit stays off.
  EXPECT_EQ(d.Image.SaveFlags, 0xFD);
  EXPECT_EQ(d.Image.LastSaveFlags, 0xFD);
  EXPECT_EQ(d.Image.SavedHotkey.Get(), d.Image.Hotkey.Get());
  EXPECT_EQ(d.Save.SavedColors, CurrentColors(d.Image));
  UpdateSaveState(d);
  EXPECT_FALSE(d.Save.UnsavedChanges);
  EXPECT_EQ(SummaryMarks(d), "       ");
}

TEST(SaveState, SharedUpdatePaintsNoneAndTakesTheRedOffTheSwitchesOnlyWhenBothStandAsSaved) {
  auto d = Started();
  uint8_t* attrs = d->Image.MenuImage.Attrs + kStatusRow * kMenuCols;
  const Attribute normal = kShippedShiftAltColor;
  // The tones switched off and the clock too: both records red.
  d->Image.SaveFlags ^= kTonesOnBit | kClockOnBit;
  // The red is put on by hand, as the flags above are flipped directly; the test is about when
  // RefreshSaveState takes it off.
  attrs[kTonesColumn] = attrs[kClockColumn] = kChangedRed;
  RefreshSaveState(*d);
  EXPECT_EQ(SaveStateShown(*d), kSaveStateNotSaved);
  EXPECT_EQ(attrs[kTonesColumn], kChangedRed);
  // The tones back, a macro changed: the clock still differs, the red stays.
  d->Image.SaveFlags ^= kTonesOnBit;
  d->Image.SaveFlags &= ~kMacrosSavedBit;
  RefreshSaveState(*d);
  EXPECT_EQ(attrs[kClockColumn], kChangedRed);
  // The clock back too: the switch area loses its red, the macro keeps "NOT SAVED".
  d->Image.SaveFlags ^= kClockOnBit;
  RefreshSaveState(*d);
  EXPECT_EQ(attrs[kTonesColumn], normal);
  EXPECT_EQ(attrs[kClockColumn], normal);
  EXPECT_EQ(SaveStateShown(*d), kSaveStateNotSaved);
  // Nothing left: " NONE    ", or "  SAVED  " at the end of a save.
  d->Image.SaveFlags |= kMacrosSavedBit;
  RefreshSaveState(*d);
  EXPECT_EQ(SaveStateShown(*d), kSaveStateNone);
  // Nothing has changed since the last call, so the second argument alone turns the text from none
  // to saved.
  RefreshSaveState(*d, true);
  EXPECT_EQ(SaveStateShown(*d), kSaveStateSaved);
}

TEST(SaveState, SummaryBoxIsTwelveByNineWithItsFrame) {
  auto d = Started();
  std::string box = SaveSummaryBox(*d);
  // Twelve columns by nine rows. The assertion ends the test on a short box, where substr could
  // throw for a start beyond the end.
  ASSERT_EQ(box.size(), 108u);
  EXPECT_EQ(box.substr(0, 12), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(box.substr(12, 12), "\xB3  macros  \xB3");
  EXPECT_EQ(box.substr(84, 12), "\xB3  clock   \xB3");
  EXPECT_EQ(box.substr(96, 12), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
}

}  // namespace
}  // namespace qel
