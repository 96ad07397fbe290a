// The reminder window and its key loop. Fields change the reminder table at once; closing
// the window rebuilds the day's alarm list so that changes take effect.
#include "reminders/reminder_screen.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console.h"
#include "persist/save.h"
#include "state/save_state.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "reminders/fields.h"
#include "reminders/schedule.h"
#include "reminders/window_cells.h"
#include "background/alarms.h"
#include "background/clock.h"
#include "background/hooks.h"
#include "background/tones.h"

namespace qel {
namespace {

using namespace field_key;

constexpr int kTop = 1, kLeftCol = 16;
// Bottom and right are the last cells of the frame itself, not one past it.
constexpr int kBottom = kTop + kReminderWindowRows - 1, kRightCol = kLeftCol + kReminderWindowCols - 1;
constexpr int kInsideLeft = kLeftCol + 1, kInsideCells = kReminderWindowCols - 2;
constexpr int kFirstHelpRow = 15;
// The help box spans columns 18 to 63 with its divider at 41, which leaves 22 cells on the left
// and 21 on the right.
constexpr int kHelpLeft = 18, kHelpRight = 63, kHelpMiddle = 41;
constexpr int kValueCellsFrom = 40, kValueCells = 20;
constexpr int kStatusColumn = 45, kMessageColumn = 21;
constexpr int kRecurNameCells = 20;

// The $ is the end mark of DOS function 09h text. ToggleAlarms passes only the pointer, without a
// length, so the mark has to stay.
constexpr std::string_view kAlarmsOffText = "\r\n               ALARMS OFF !!\r\n$";
constexpr std::string_view kAlarmsRestoredText = "\r\n  ALARMS RESTORED.          \r\n$";
constexpr std::string_view kSavePrompt = " To save changes - Type F6 ";
constexpr int kSavePromptRow = 6, kSavePromptCol = 27;
constexpr Attribute kSavePromptAttr = 0x47;
constexpr std::string_view kAbortPrompt = " ABORT COMMAND !!! ARE YOU SURE ? (Y/N) ";
// The abort prompt is 40 cells from column 20 and so covers all of the 27-cell save prompt that
// starts at column 27 of the same row.
constexpr int kAbortPromptCol = 20;
constexpr Attribute kAbortPromptAttr = 0xCF;

// The fixed text of the window's lines.
struct LineText {
  int row, col;
  std::string_view text;
};
// The quotation marks at columns 20 and 61 enclose the 40 message cells. "PRESS-" stands among
// those cells and goes when ShowReminder writes the first message.
constexpr LineText kLineTexts[] = {
    {kPresentTimeRow, 22, "Set present time :"},
    {kSetDateRow, 22, "Set date :"},
    {kNumberRow, 28, "Reminder # :"},
    {kVisualRow, 25, "Visual Status :"},
    {kSoundRow, 26, "Sound Status :"},
    {kRecurringRow, 29, "Recurring :"},
    {kTimeRow, 34, "Time :"},
    {kDayOfWeekRow, 27, "Day of week :"},
    {kDateRow, kDateLabelColumn, kDateLabel},
    {13, 31, "----- Message -----"},
    {kMessageRow, 20, "\""},
    {kMessageRow, 61, "\""},
    {kMessageRow, 37, "PRESS-"},
};

// The key help: three rows of two cells inside a single-line box.
constexpr std::string_view kHelpLeftTexts[] = {"HOME :start entries", "ENTER :next column>", "PGUP :time-PGDN:date"};
// In the PC character set these codes are the left, right, up and down arrows.
constexpr std::string_view kHelpRightTexts[] = {"\x1B\x1A :change data", "\x18\x19 :up-down", "  END :message line"};

// Screen rows of the lines, by ReminderLine.
constexpr std::array<int, kReminderLines> kLineRows{kPresentTimeRow, kSetDateRow, kNumberRow, kVisualRow,
                                                    kSoundRow, kRecurringRow, kTimeRow, kDayOfWeekRow,
                                                    kDateRow, kMessageRow};

// The table is indexed by the line's value, so its order must follow ReminderLine. Rows 5 and 13
// are missing because no line can be current there.
int RowOf(ReminderLine line) { return kLineRows[static_cast<int>(line)]; }

ReminderLine Step(ReminderLine line, int by) {
  return static_cast<ReminderLine>((static_cast<int>(line) + by + kReminderLines) % kReminderLines);
}

void Highlight(Machine& m, DataBlock& d, bool on) {
  // Works on whatever CurrentLine is at the moment, so the highlight has to be taken off before
  // CurrentLine changes, or the old line would keep it.
  window::PaintAttr(m, d.Console, RowOf(d.Reminders.CurrentLine), kInsideLeft, kInsideCells,
                    on ? window::kHighlight : window::kText);
}

// What the screen covers, saved and put back row by row.
void SaveWindowArea(Machine& m, DataBlock& d) {
  SaveVideoBlock(m, d.Console, kTop, kLeftCol, kReminderWindowRows, kReminderWindowCols, d.Reminders.WindowSave.data());
}

// The saved cells back into video memory (memory only: safe in a destructor).
void PutBackWindowCells(Machine& m, DataBlock& d) {
  RestoreVideoBlock(m, d.Console, kTop, kLeftCol, kReminderWindowRows, kReminderWindowCols,
                    d.Reminders.WindowSave.data());
}

void RestoreWindowArea(Machine& m, DataBlock& d) {
  // The display is switched off while the cells are copied. ScreenUp's destructor leaves out both
  // switches and uses PutBackWindowCells alone.
  VideoOff(m, d.Console);
  PutBackWindowCells(m, d);
  VideoOn(m, d.Console);
}

// The count must not be negative, since the cast would turn it into an enormous length.
std::string Repeat(char ch, int n) { return std::string(static_cast<size_t>(n), ch); }

void DrawWindow(Machine& m, DataBlock& d) {
  const ConsoleState& c = d.Console;
  const int inner = kReminderWindowCols - 2;
  window::Put(m, c, kTop, kLeftCol, "\xC9" + Repeat('\xCD', inner) + "\xBB", window::kHighlight);
  for (int row = kTop + 1; row < kBottom; ++row) {
    const Attribute text = row < kFirstHelpRow ? window::kText : window::kHelpText;
    window::Put(m, c, row, kLeftCol, "\xBA", window::kHighlight);
    // The inside is blanked with its colour first; the texts below are then written as characters
    // without an attribute of their own.
    window::Put(m, c, row, kInsideLeft, Repeat(' ', inner), text);
    window::Put(m, c, row, kRightCol, "\xBA", window::kHighlight);
  }
  window::Put(m, c, kBottom, kLeftCol, "\xC8" + Repeat('\xCD', inner) + "\xBC", window::kHighlight);
  for (const LineText& t : kLineTexts) window::PutChars(m, c, t.row, t.col, t.text);
  window::PutChars(m, c, 5, 26, Repeat('\xC4', 28));

  const int help_inner = kHelpRight - kHelpLeft - 1;
  const int left_cells = kHelpMiddle - kHelpLeft - 1, right_cells = kHelpRight - kHelpMiddle - 1;
  auto rule = [&](char l, char mid, char r) {
    return std::string(1, l) + Repeat('\xC4', left_cells) + mid + Repeat('\xC4', right_cells) + r;
  };
  window::PutChars(m, c, kFirstHelpRow, kHelpLeft, rule('\xDA', '\xC2', '\xBF'));
  for (int i = 0; i < 3; ++i) {
    // Texts go on rows 16, 18 and 20, the rules between them on 17 and 19, and the closing edge on
    // row 21.
    const int row = kFirstHelpRow + 1 + i * 2;
    std::string line = "\xB3" + Repeat(' ', help_inner) + "\xB3";
    // Index 41 - 18 = 23 is the divider's place in the line. Each replacement below is as long as
    // the text put in, so the line keeps its width and the divider its place.
    line[kHelpMiddle - kHelpLeft] = '\xB3';
    line.replace(2, kHelpLeftTexts[i].size(), kHelpLeftTexts[i]);
    line.replace(kHelpMiddle - kHelpLeft + 2, kHelpRightTexts[i].size(), kHelpRightTexts[i]);
    window::PutChars(m, c, row, kHelpLeft, line);
    if (i < 2) window::PutChars(m, c, row + 1, kHelpLeft, rule('\xC3', '\xC5', '\xB4'));
  }
  window::PutChars(m, c, kFirstHelpRow + 6, kHelpLeft, rule('\xC0', '\xC1', '\xD9'));

  // The values of rows 6 to 12 start out hidden and come into view as ShowReminder and the fields
  // write them with a visible attribute.
  for (int row = kNumberRow; row <= kDateRow; ++row) {
    window::PaintAttr(m, c, row, kValueCellsFrom, kValueCells, window::kHidden);
  }
}

// Both texts take three cells, so one fully covers the other.
std::string_view OnOff(uint8_t flag) { return flag ? " On" : "Off"; }

std::string NumberText(int n) {
  std::string s = std::to_string(n);
  // The blank wipes the second digit when the number goes from 10 to 9.
  return s.size() == 1 ? s + " " : s;
}

std::string RecurName(uint8_t kind) {
  // A stored kind outside the table is shown as the first choice, and RecurringField starts from
  // the same one. The name is padded so that a shorter one covers a longer.
  std::string name(kRecurChoiceTable[kind < kRecurChoices ? kind : 0].Name);
  name.resize(kRecurNameCells, ' ');
  return name;
}

// Everything of the current reminder, its number in the editing colour.
void ShowReminder(Machine& m, DataBlock& d) {
  // Reminders are numbered from 1. The time and message records are indexed by n - 1, while the
  // dates, flags, status and recurrence are indexed by n itself.
  const int n = d.Reminders.CurrentReminder;
  const ReminderBlock& r = d.Image.ReminderData;
  const ConsoleState& c = d.Console;
  ShowReminderTime(m, d, n);
  ShowReminderDate(m, d, n);
  window::PutChars(m, c, kMessageRow, kMessageColumn,
                   {reinterpret_cast<const char*>(r.MessageRecord[n - 1].Text), kMessageChars});
  window::Put(m, c, kRecurringRow, kValueColumn, RecurName(r.RecurKind[n]), window::kText);
  window::Put(m, c, kNumberRow, kValueColumn, NumberText(n), window::kEditing);
  window::Put(m, c, kNumberRow, kStatusColumn, ReminderStatusText(r.ReminderStatus[n]), window::kText);
  window::Put(m, c, kVisualRow, kValueColumn, OnOff(r.VisualFlag[n]), window::kText);
  window::Put(m, c, kSoundRow, kValueColumn, OnOff(r.SoundFlag[n]), window::kText);
}

// A field that cannot change now keeps its line highlighted until a key leaves it.
uint16_t WaitToLeave(Machine& m, DataBlock& d) {
  // RunField comes here for the day of week, which follows from the date, and for a reminder's
  // lines while editing is not enabled. AlarmKindField comes here when its flag may not change.
  Highlight(m, d, true);
  for (;;) {
    const uint16_t key = ReadFieldKey(m, d);
    if (LeavesField(key)) {
      Highlight(m, d, false);
      return key;
    }
  }
}

uint16_t NumberField(Machine& m, DataBlock& d) {
  ReminderState& s = d.Reminders;
  ReminderBlock& r = d.Image.ReminderData;
  // Entering this field is what opens the reminder's other lines for editing; until then RunField
  // only lets them wait.
  s.EditEnabled = true;
  bool status_column = false;
  ShowReminder(m, d);
  for (;;) {
    // Read again on each pass, because Left and Right may have changed the current reminder.
    const int n = s.CurrentReminder;
    // The column being left is drawn in the plain colour before the active one gets the editing
    // colour, so only one stands out.
    if (status_column) {
      window::Put(m, d.Console, kNumberRow, kValueColumn, NumberText(n), window::kText);
      window::Put(m, d.Console, kNumberRow, kStatusColumn, ReminderStatusText(r.ReminderStatus[n]), window::kEditing);
    } else {
      window::Put(m, d.Console, kNumberRow, kStatusColumn, ReminderStatusText(r.ReminderStatus[n]), window::kText);
      window::Put(m, d.Console, kNumberRow, kValueColumn, NumberText(n), window::kEditing);
    }
    const uint16_t key = ReadFieldKey(m, d);
    if (LeavesField(key)) {
      window::Put(m, d.Console, kNumberRow, kValueColumn, NumberText(n), window::kText);
      window::Put(m, d.Console, kNumberRow, kStatusColumn, ReminderStatusText(r.ReminderStatus[n]), window::kText);
      return key;
    }
    if (key == kEnter) {
      status_column = !status_column;
    } else if (key == kLeft || key == kRight) {
      s.ReminderDataChanged = true;
      if (status_column) {
        // Any status other than on is switched to on, so a value that is neither on nor off also
        // ends up defined.
        r.ReminderStatus[n] = r.ReminderStatus[n] == kReminderOn ? kReminderOff : kReminderOn;
      } else {
        // The number wraps within 1 to kReminderCount: Left from 1 gives the last reminder and
        // Right from the last gives 1. It never becomes 0, which the n - 1 indexes depend on.
        s.CurrentReminder = static_cast<uint8_t>(key == kLeft ? (n == 1 ? kReminderCount : n - 1)
                                                              : (n == kReminderCount ? 1 : n + 1));
        ShowReminder(m, d);
      }
    }
  }
}

// Visual or sound: switched only while the other kind is on, so one always stays.
uint16_t AlarmKindField(Machine& m, DataBlock& d, uint8_t* flag, const uint8_t* other, int row) {
  // Testing once is enough, since the other flag cannot change while this field runs. With visual
  // on and sound off, the visual line only waits; once sound is switched on, visual may go off.
  if (!*other) return WaitToLeave(m, d);
  for (;;) {
    window::Put(m, d.Console, row, kValueColumn, OnOff(*flag), window::kEditing);
    const uint16_t key = ReadFieldKey(m, d);
    if (LeavesField(key)) {
      window::Put(m, d.Console, row, kValueColumn, OnOff(*flag), window::kText);
      return key;
    }
    if (key == kLeft || key == kRight) {
      *flag = *flag ? 0 : 1;
      d.Reminders.ReminderDataChanged = true;
    }
  }
}

uint16_t RecurringField(Machine& m, DataBlock& d, int n) {
  ReminderBlock& r = d.Image.ReminderData;
  // The choice is kept in a local while it is stepped and reaches the table only when the field is
  // left.
  uint8_t kind = r.RecurKind[n] < kRecurChoices ? r.RecurKind[n] : 0;
  for (;;) {
    window::Put(m, d.Console, kRecurringRow, kValueColumn, RecurName(kind), window::kEditing);
    const uint16_t key = ReadFieldKey(m, d);
    if (LeavesField(key)) {
      r.RecurKind[n] = kind;
      const uint8_t bits = kRecurChoiceTable[kind].Bits;
      // The weekday of the reminder's date shares this byte and must survive; all the other bits
      // come from the chosen entry.
      r.RecurBits[n] = static_cast<uint8_t>((r.RecurBits[n] & kRecurWeekdayOfDate) | bits);
      // Leaving on a choice with this bit switches the reminder off, even if the choice was not
      // changed on this visit.
      if (bits & kRecurWeekday) r.ReminderStatus[n] = kReminderOff;
      window::Put(m, d.Console, kRecurringRow, kValueColumn, RecurName(kind), window::kText);
      return key;
    }
    if (key == kLeft || key == kRight) {
      // Adding kRecurChoices before subtracting keeps the remainder from being negative, so Left
      // from the first choice gives the last.
      kind = static_cast<uint8_t>(key == kLeft ? (kind + kRecurChoices - 1) % kRecurChoices : (kind + 1) % kRecurChoices);
      d.Reminders.ReminderDataChanged = true;
    }
  }
}

// Typed at the message line: two characters or more replace the message, centred. The
// fortieth character ends the entry with no key to move on; the line then stays current.
uint16_t MessageField(Machine& m, DataBlock& d, int n) {
  ConsoleState& c = d.Console;
  SetNormalCursor(m, c);
  bios::SetCursor(m, ScreenPos(kMessageRow, kMessageColumn));
  // Only the screen is blanked here. The stored message stays until the entry ends with enough
  // characters.
  window::PutChars(m, c, kMessageRow, kMessageColumn, Repeat(' ', kMessageChars));
  std::array<uint8_t, kMessageChars> typed{};
  int count = 0;
  uint16_t leaving = 0;
  while (count < kMessageChars) {
    const uint16_t key = bios::ReadKey(m).word;
    // The low byte is the character. The moving keys have 0 there, so they fail the printable test
    // and reach the tests below.
    const uint8_t ch = static_cast<uint8_t>(key);
    if (ch >= 0x20 && ch <= 0x7E) {
      typed[count++] = ch;
      bios::Teletype(m, ch);
    } else if (key == kBackspace) {
      // With nothing typed, Backspace is ignored, which keeps the cursor from running back over
      // the quotation mark.
      if (count > 0) {
        --count;
        // Teletype output of a backspace only moves the cursor, so the character is overwritten
        // with a blank and the cursor moved back again.
        bios::Teletype(m, '\b');
        bios::Teletype(m, ' ');
        bios::Teletype(m, '\b');
      }
    } else if (LeavesField(key) && key != kEsc) {
      leaving = key;
      break;
    }
  }
  // With no or one character typed, the stored message is left as it was.
  if (count >= 2) {
    uint8_t* text = d.Image.ReminderData.MessageRecord[n - 1].Text;
    std::memset(text, ' ', kMessageChars);
    // The odd blank goes to the right: 7 characters in 40 cells get (40 - 7) / 2 = 16 blanks
    // before them and 17 after.
    std::memcpy(text + (kMessageChars - count) / 2, typed.data(), static_cast<size_t>(count));
    window::PutChars(m, c, kMessageRow, kMessageColumn, {reinterpret_cast<const char*>(text), kMessageChars});
  }
  HideCursor(m, c);
  // Still 0 when the message filled up; KeyLoop takes that as no key and keeps the line current.
  return leaving;
}

uint16_t RunField(Machine& m, DataBlock& d) {
  ReminderState& s = d.Reminders;
  ReminderBlock& r = d.Image.ReminderData;
  const int n = s.CurrentReminder;
  // For this one call only: an unchanged minute draws nothing; the next call draws again.
  if (d.Image.SaveFlags & kTonesOnBit) d.Background.ClockCurrent = true;
  UpdateClockAndTones(m, d);
  // Set back right after the call, so that the next update of the clock draws it again.
  d.Background.ClockCurrent = false;
  HideCursor(m, d.Console);
  if (s.CurrentLine == ReminderLine::PresentTime) return SystemTimeField(m, d);
  if (s.CurrentLine == ReminderLine::SetDate) return SystemDateField(m, d);
  if (s.CurrentLine == ReminderLine::Number) return NumberField(m, d);
  // The present time, the date and the reminder number are dealt with before this test, so they
  // can be used without enabling editing first.
  if (!s.EditEnabled || s.CurrentLine == ReminderLine::DayOfWeek) return WaitToLeave(m, d);
  switch (s.CurrentLine) {
    case ReminderLine::Visual: return AlarmKindField(m, d, &r.VisualFlag[n], &r.SoundFlag[n], kVisualRow);
    case ReminderLine::Sound: return AlarmKindField(m, d, &r.SoundFlag[n], &r.VisualFlag[n], kSoundRow);
    case ReminderLine::Recurring: return RecurringField(m, d, n);
    case ReminderLine::Time: return ReminderTimeField(m, d, n);
    case ReminderLine::Date: return ReminderDateField(m, d, n);
    // Only the message line is left at this point, as the other lines were dealt with above.
    default: return MessageField(m, d, n);
  }
}

// The window's moving keys: the line each makes current, and whether the field there starts
// at once (otherwise the line is only highlighted). Any other extended key just highlights
// the current line again.
struct WindowKey {
  uint16_t key;
  const char* name;
  // Changes the state only and draws nothing; KeyLoop takes the highlight off before the call and
  // puts it on afterwards if no field runs.
  void (*go)(ReminderState& s);
  bool runs_field;
};
constexpr WindowKey kWindowKeys[] = {
    {kHome, "Home", [](ReminderState& s) {
       s.CurrentLine = ReminderLine::Number;
       s.EditEnabled = true;
     }, true},
    {kPgUp, "PgUp", [](ReminderState& s) { s.CurrentLine = ReminderLine::Time; }, true},
    {kPgDn, "PgDn", [](ReminderState& s) { s.CurrentLine = ReminderLine::Date; }, true},
    {kEnd, "End", [](ReminderState& s) { s.CurrentLine = ReminderLine::Message; }, false},
    {kUp, "Up", [](ReminderState& s) { s.CurrentLine = Step(s.CurrentLine, -1); }, false},
    {kDown, "Down", [](ReminderState& s) { s.CurrentLine = Step(s.CurrentLine, 1); }, false},
    {kLeft, "Left", [](ReminderState&) {}, true},   // the current field, entered
    {kRight, "Right", [](ReminderState&) {}, true},  // from its left or its right
};

// Returns null for a key the table lacks; KeyLoop then just highlights the current line again.
const WindowKey* FindWindowKey(uint16_t key) {
  for (const WindowKey& row : kWindowKeys) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

// The window's keys until Esc. A field answers the key that ended it, which is then handled
// as if it had just been typed.
void KeyLoop(Machine& m, DataBlock& d) {
  ReminderState& s = d.Reminders;
  uint16_t pending = 0;
  bool have_pending = false;
  for (;;) {
    // A key that ended a field goes through the same tests as a typed one, so Esc inside a date
    // closes the whole window, and Down inside a time moves to the next line.
    const uint16_t key = have_pending ? pending : ReadFieldKey(m, d);
    have_pending = false;
    auto run = [&] {
      pending = RunField(m, d);
      s.LastFieldKey = pending;
      have_pending = true;
      // Without this test the 0 would be handled as a key on the next pass.
      if (pending == 0) {  // a full message: the line stays current
        have_pending = false;
        Highlight(m, d, true);
      }
    };
    if (key == kEsc) return;
    if (key == kEnter) {
      // The first Enter goes to the reminder number whatever line is current; later ones enter the
      // current line. Enter on the year of a reminder's date therefore comes back here and starts
      // that field again at the month.
      if (!s.EditEnabled) {
        s.EditEnabled = true;
        if (s.CurrentLine != ReminderLine::Number) {
          Highlight(m, d, false);
          s.CurrentLine = ReminderLine::Number;
        }
      }
      s.LastFieldKey = kRight;
      run();
      continue;
    }
    // Must come after the Esc and Enter tests, as both carry a character in the low byte and would
    // be dropped here.
    if (key & 0xFF) continue;  // ordinary characters mean nothing here
    if (key == kF1) {
      UpdateClockAndTones(m, d);
      ShowPresentTime(m, d);
      continue;
    }
    // Has to come before `go`, which changes CurrentLine; afterwards the old line could no longer
    // be found.
    Highlight(m, d, false);
    const WindowKey* row = FindWindowKey(key);
    if (row) row->go(s);
    if (row && row->runs_field) {
      run();
    } else {
      Highlight(m, d, true);
    }
  }
}

// Asked only after editing was enabled. F6 saves (later, over a program); Alt-C over a program
// may end it.
void ClosingPrompt(Machine& m, DataBlock& d, bool* popup_request) {
  ReminderState& s = d.Reminders;
  window::Put(m, d.Console, kSavePromptRow, kSavePromptCol, kSavePrompt, kSavePromptAttr);
  for (;;) {
    // Reads the BIOS directly, so the prompt waits for a key; keys other than Esc, F6 and Alt-C
    // leave it standing.
    const uint16_t key = bios::ReadKey(m).word;
    if (key == kEsc) return;
    if (key == kF6) {
      // With this off, the NoteEditedReminders call at the end of RunScreen does nothing, so it
      // cannot mark the reminders as unsaved again after the save.
      s.EditEnabled = false;
      if (popup_request) {
        *popup_request = false;
        d.Exec.SaveAfterCommand = true;
      } else {
        SaveSettings(m, d);
      }
      return;
    }
    // Alt-C counts only when the screen is up over a program; for the command's own screen the
    // pointer is null and the key is ignored.
    if (key == kAltC && popup_request) {
      *popup_request = false;
      window::Put(m, d.Console, kSavePromptRow, kAbortPromptCol, kAbortPrompt, kAbortPromptAttr);
      for (;;) {
        const uint8_t ch = static_cast<uint8_t>(bios::ReadKey(m).word);
        // Only noted here. RunScreen acts on it at its very end, when the window is gone and the
        // tick hooks are back. N closes the screen too, without ending the program.
        if (ch == 'Y' || ch == 'y') s.AbortConfirmed = true;
        if (ch == 'Y' || ch == 'y' || ch == 'N' || ch == 'n') return;
      }
    }
  }
}

// Edited reminders count as changed for the save.
void NoteEditedReminders(DataBlock& d) {
  ReminderState& s = d.Reminders;
  // Both are needed: without EditEnabled the changes were never made or are already dealt with by
  // F6, and without a change there is nothing to save.
  if (s.EditEnabled && s.ReminderDataChanged) {
    d.Image.SaveFlags &= static_cast<uint8_t>(~(kRemindersSavedBit | kFileOpenedBit));
    UpdateSaveState(d);
  }
}

// The screen is up from here until it closes. Left by an unwind instead (Ctrl-Break, the
// program ended from outside), what it covered comes back, its edits still count as
// unsaved, and the flag is down; only memory is touched, so nothing here can throw.
class ScreenUp {
 public:
  // Remembers whether a saved screen already existed, so that the destructor puts back only one
  // that was made while the window was up.
  ScreenUp(Machine& m, DataBlock& d) : m_(m), d_(d), screen_saved_before_(d.Console.ScreenSaved) {
    d.Exec.ReminderScreenUp = true;
    SaveWindowArea(m, d);
  }
  ~ScreenUp() {
    if (!closed_) {
      // A screen saved over the window (by the save asked for here) comes back first: it
      // holds the window as it stood before the save wrote over it.
      if (d_.Console.ScreenSaved && !screen_saved_before_) {
        std::memcpy(VideoCells(m_, d_.Console), d_.Console.ScreenSaveBuffer.data(), kScreenBytes);
        d_.Console.ScreenSaved = false;
      }
      PutBackWindowCells(m_, d_);
      NoteEditedReminders(d_);
    }
    d_.Exec.ReminderScreenUp = false;
  }
  // To be called once RestoreWindowArea has run; the destructor then only lowers the flag and does
  // not write the cells a second time.
  void Closed() { closed_ = true; }
  // A copy would run the destructor twice and write the old cells over whatever is on the screen
  // by then.
  ScreenUp(const ScreenUp&) = delete;
  ScreenUp& operator=(const ScreenUp&) = delete;

 private:
  Machine& m_;
  DataBlock& d_;
  bool closed_ = false;
  bool screen_saved_before_;
};

void RunScreen(Machine& m, DataBlock& d, bool* popup_request) {
  ReminderState& s = d.Reminders;
  FlushKeys(m);
  s.EditEnabled = false;
  // The hooks are out while the window is open; with the alarms off this step is skipped.
  if (!d.Background.AlarmsOff) RemoveTickHooks(m, d);
  // Must stand before DrawWindow, because its constructor saves the cells the window is about to
  // cover.
  ScreenUp up(m, d);
  DrawWindow(m, d);
  ShowPresentTime(m, d);
  ShowSystemDate(m, d);
  s.CurrentLine = ReminderLine::Number;
  Highlight(m, d, true);

  KeyLoop(m, d);
  // EditEnabled is still off if no key ever enabled editing, and the window then closes without a
  // prompt.
  if (s.EditEnabled) ClosingPrompt(m, d, popup_request);
  RestoreWindowArea(m, d);
  up.Closed();

  d.Exec.ReminderScreenUp = false;
  // Done before the hooks go back in, so that the alarms start again with a list that has the
  // edits in it.
  RebuildTodaysAlarms(m, d);
  SetCursor(m, d.Console.CursorPos);
  s.CurrentLine = ReminderLine::Number;
  // ToggleAlarms switches alarms that were off on again and installs the hooks itself, so each
  // branch installs them once. Closing the window thus ends an alarms-off state.
  if (d.Background.AlarmsOff) {
    ToggleAlarms(m, d);
  } else {
    InstallTickHooks(m, d);
  }
  if (s.MarkShown) RemoveUnansweredMark(m, d);
  // Needs both flags as the editing left them, so it has to come before they are cleared below.
  NoteEditedReminders(d);
  s.EditEnabled = false;
  s.ReminderDataChanged = false;
  SetNormalCursor(m, d.Console);
  if (s.AbortConfirmed) {
    // Cleared before the call, so the request does not linger if the call does not return here.
    s.AbortConfirmed = false;
    d.Calls.AbortRunningProgram(m, d);
  }
  SetCursor(m, d.Console.CursorPos);
}

}  // namespace

ResultCode ReminderScreen(Machine& m, DataBlock& d) {
  // The null pointer tells ClosingPrompt that no program is running underneath: F6 saves at once
  // and Alt-C has no effect.
  RunScreen(m, d, nullptr);
  return ResultDone;
}

// The caller's flag is cleared by F6 and by Alt-C at the closing prompt; Esc there leaves it as it
// was.
void ReminderPopup(Machine& m, DataBlock& d, bool& popup_request) { RunScreen(m, d, &popup_request); }

void ToggleAlarms(Machine& m, DataBlock& d) {
  DiscardKey(m);
  BackgroundState& b = d.Background;
  if (!b.AlarmsOff) {
    b.AlarmsOff = true;
    PrintText(m, kAlarmsOffText.data());
  } else {
    b.AlarmsOff = false;
    // The flag is already down when the hooks go in, and the message is printed last.
    InstallTickHooks(m, d);
    PrintText(m, kAlarmsRestoredText.data());
  }
}

void RebuildTodaysAlarms(Machine& m, DataBlock& d) {
  // Relies on DOS having the real date, which ReminderDateField restores after using the DOS date
  // for its checks.
  const dos::Date t = dos::GetDate(m);
  RebuildAlarmList(d.Image.ReminderData, d.Background.DayAlarmList, {t.year, t.month, t.day, t.day_of_week});
}

}  // namespace qel
