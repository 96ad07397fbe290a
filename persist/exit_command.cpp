// The exit command.
#include "persist/exit_command.h"

#include <algorithm>
#include <optional>

#include "console/console.h"
#include "keys/color_set.h"
#include "persist/save.h"
#include "state/save_state.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "background/clock.h"
#include "background/hooks.h"
#include "background/tones.h"

namespace qel {
namespace {

constexpr PromptRecord kSaveQuestion{0, 64, 23, " Save changes (Y/N) - Y ?  <RETURN> = YES    <ESC> = Abort Exit "};
constexpr PromptRecord kExitPrompt{15, 44, 15, "Press any key to exit - <ESC> to abort Exit "};
constexpr uint8_t kEscape = 0x1B, kReturn = 0x0D;
constexpr uint8_t kTextMode = 3;

enum class Answer { kNone, kSaved, kNo, kEscape };

// Step 4: the question with the summary box, until Escape, Return or Y (which save), or N.
Answer AskToSave(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  c.MessageRow = 0;
  c.RowSavePending = true;
  ShowMessageLine(m, c, kSaveQuestion);
  ShowBox(m, c, SaveSummaryBox(d));
  ScreenPos y = GetCursor(m);
  y = ScreenPos(y.Row(), y.Col() - 1);
  Answer answer = Answer::kNone;
  while (answer == Answer::kNone) {
    SetCursor(m, y);
    bios::WriteChar(m, 'Y', 1);
    uint8_t ch = bios::ReadKey(m).Char();
    if (ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 'a' + 'A');
    if (ch == kEscape) {
      answer = Answer::kEscape;
    } else if (ch == kReturn || ch == 'Y') {
      SaveFromStep2(m, d);  // a failure prints its message; the exit goes on
      answer = Answer::kSaved;
    } else if (ch == 'N') {
      answer = Answer::kNo;
    }
  }
  RestoreBox(m, c);
  return answer;
}

ResultCode Abort(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  ResetMarqueeTexts(c);
  c.RowSavePending = true;
  RestoreMessageRow(m, c);
  c.MessageAttribute = kMessageAttribute;
  return ResultExitAborted;
}

// Step 11: the screen, colours, cursor, drive and video mode as DOS had them, the hooks out,
// the vectors of the start back, and the end with code 0.
[[noreturn]] void LeaveProgram(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  Attribute dos_colour = d.Start.DosScreenAttribute;
  SetBorderColour(m, c, dos_colour >> 4);
  d.Image.CommandScreenColor = dos_colour;
  bios::ScrollUp(m, 0, dos_colour, ScreenPos(0, 0), ScreenPos(kScreenRows - 1, kScreenCols - 1));
  SetCursor(m, ScreenPos(0, 0));
  if (d.Start.AnsiPresent) SendColorSequence(m, d);
  SetNormalCursor(m, c);
  SetUnderlineCursor(m);
  dos::SelectDrive(m, d.Start.StartDrive);
  ClearScreen(m, d);
  if (bios::GetMode(m) != kTextMode) bios::SetMode(m, c.StartMode);
  // No marker in a code segment: the running-copy test asks the host's process table, and a
  // program that has ended is gone from it.
  RemoveKeyHook(m, d);
  RemoveTickHooks(m, d);
  StopFastTimer(m, d);
  d.Calls.RestoreVectors(m, d);
  dos::Terminate(m, 0);
}

}  // namespace

ResultCode ExitCommand(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  c.CursorPos = GetCursor(m);
  SaveScreen(m, c);
  VideoOn(m, c);
  // The saves asked for here keep the screen saved above; held whatever leaves this stretch.
  struct InhibitScope {
    ConsoleState& c;
    explicit InhibitScope(ConsoleState& console) : c(console) { c.ScreenSaveInhibit = true; }
    ~InhibitScope() { c.ScreenSaveInhibit = false; }
  };
  auto inhibit = std::make_optional<InhibitScope>(c);
  SetFarewellDay(m, c);
  RefreshSaveState(d);
  c.LastKey = 0;
  Answer answer = Answer::kNone;
  bool row_saved = false;
  if (d.Save.UnsavedChanges) {
    answer = AskToSave(m, d);
    row_saved = true;
  }
  inhibit.reset();
  RestoreScreen(m, c);
  if (answer == Answer::kEscape) return Abort(m, d);
  if (answer == Answer::kSaved && d.Save.LastSaveError != SaveError::kNone) {
    // The exit goes on after a failed save, with its message where it can be read: Esc at the
    // marquee still keeps the program and its unsaved settings.
    SetCursor(m, c.CursorPos);
    ShowSaveError(m, d);
  }
  ScreenPos end_of_output = c.CursorPos;
  if (answer == Answer::kSaved && d.Save.NoticeShown && c.LastKey != 0) {
    if (d.Save.CopyLineReady) {
      d.Save.CopyLineReady = false;
      RunCopyLine(m, d);
      ScreenPos at = GetCursor(m);
      SetCursor(m, ScreenPos(std::min(at.Row() + 2, kScreenRows - 1), at.Col()));
      end_of_output = at;
    }
    if ((c.LastKey & 0xFF) == kEscape) return Abort(m, d);
  }
  // The terminal keeps what the shell showed, the user's prompt coming below its last output;
  // the exit's question, the farewell and the cleared screen pass.
  ScreenPos cursor = GetCursor(m);
  SetCursor(m, end_of_output);
  m.KeepPictureAtEnd(true);
  SetCursor(m, cursor);
  c.MessageRow = 0;
  c.RowSavePending = !row_saved;
  ShowMessageLine(m, c, kExitPrompt);
  FarewellMarquee(m, c);
  if ((c.LastKey & 0xFF) == kEscape) {
    m.KeepPictureAtEnd(false);
    return Abort(m, d);
  }
  LeaveProgram(m, d);
}

}  // namespace qel
