// The shell's one data area: the console's state, the settings image, the command line with
// its prompt, what start-up records, and what the execution of a command keeps. Everything the
// shell works on lives here for the whole run; nothing is allocated after start-up.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "state/background_state.h"
#include "console/console.h"
#include "state/settings_image.h"
#include "platform/types.h"
#include "state/readline_state.h"
#include "state/line_chars.h"
#include "state/reminder_state.h"
#include "state/room_calls.h"

namespace qel {

// What a function-key command answers; any value not named here starts a new line.
inline constexpr ResultCode ResultDone = 0xF0F0;
inline constexpr ResultCode ResultContinue = 0xF0F1;
inline constexpr ResultCode ResultExecute = 0xF0F2;
inline constexpr ResultCode ResultUnchanged = 0x4321;

// What an editor key handler answers.
enum class EditContinuation : uint8_t { KeepEditing, NewLine, ExecuteLine };

inline constexpr int kLineMax = 80;            // characters a user can type for a DOS interpreter
// For an interpreter of the host, which takes the whole line as its `-c` argument (no DOS
// command tail of 126 bytes in between), a line holds this many characters.
inline constexpr int kHostLineMax = 4096;
inline constexpr int kLineTextBytes = kHostLineMax + 16;
inline constexpr uint8_t kCarriageReturn = 0x0D;
inline constexpr uint8_t kBlankChar = 0x20;

// The line being edited, laid out so that count byte, " /C " and the text form the command
// tail handed to the interpreter.
struct CommandLine {
  uint8_t TailCount = 0;
  std::array<uint8_t, 4> TailSwitch{' ', '/', 'C', ' '};
  std::array<uint8_t, kLineTextBytes> LineText{};
  uint16_t LineLength = 0;
  uint16_t CursorIndex = 0;
  ScreenPos LineStart;
  ScreenPos LineEnd;
  ScreenPos PreviousLineStart;
  uint8_t ContentCount = 0;
  bool NoHistory = false;
  bool ShiftHeld = false;
  bool AlarmHoldRequest = false;
  bool BottomRowInUse = false;
  bool PendingRun = false;
  bool LineSurvivesClear = false;  // set around a screen clear that must keep the line
  // How many characters the line takes: kLineMax, or kHostLineMax for a host interpreter.
  uint16_t LineLimit = kLineMax;
  // Beside each character of LineText, the exact character typed where code page 437 has
  // none (LineText then holds its nearest glyph); 0 where the byte is the character.
  std::array<char32_t, kLineTextBytes> LineExact{};
  // A line longer than the screen shows the part around the cursor: the rows of it that
  // stand above row 0 (LineStart then holds row 0 and the column the line starts in), and
  // the prompt's cells, put back when the line's start comes into view again.
  uint16_t LineRowsAbove = 0;
  std::array<uint8_t, kRowBytes> PromptCells{};
};

// The tail is the count byte, the switch and the text, contiguous.
static_assert(offsetof(CommandLine, TailSwitch) == 1);
static_assert(offsetof(CommandLine, LineText) == 5);

inline constexpr int kDrivePathEntries = 6;   // drives A to F
// 67 characters in the original layout, one more here so that a directory of 63 characters
// (the most DOS gives) still makes a complete prompt: 3 + 63 + "\)" = 68.
inline constexpr int kDrivePathChars = 68;
inline constexpr int kPromptTextBytes = 3 + 64 + 1;
inline constexpr uint16_t kStartLastKeySlot = 0x1202;
inline constexpr uint8_t kDirChangedAny = 0x10;
inline constexpr uint8_t kDirChangedAtStart = 0x1F;

struct DrivePathEntry {
  std::array<uint8_t, kDrivePathChars> Text{};
  uint16_t Length = 0;
};

struct PromptState {
  std::array<uint8_t, kPromptTextBytes> PromptText{};
  uint16_t PromptLength = 3;
  // Entries for drives A to F, then one for the current drive when it lies beyond F (never
  // typed by the Alt-drive keys).
  std::array<DrivePathEntry, kDrivePathEntries + 1> DrivePathTable{};
  uint8_t DirChanged = kDirChangedAtStart;
  uint16_t LastKeySlot = kStartLastKeySlot;
  ResultCode LastResult = 0;  // the previous ResultCode, for the ResultUnchanged re-entry
};

// Room for a host shell's path too, not only a DOS one of 41 characters.
inline constexpr int kComspecBytes = 128;
inline constexpr uint8_t kNoDrive = 0xFF;

struct ExecState {
  std::array<char, kComspecBytes> ComspecPath{};
  uint16_t LastCommandLength = 0;  // the text itself lies in the settings image
  uint8_t DriveBeforeCommand = 0;
  uint8_t DriveAfterCommand = kNoDrive;
  ScreenPos CommandRow;
  bool AbortRequested = false;
  bool SaveAfterCommand = false;
  bool ReminderScreenUp = false;
  // The last line run as a whole, exact characters and all, for Alt-L when it is longer than
  // the image's LastCommand holds (empty until a line has run).
  LineChars LastLine;
};

// The recall screen's working state while it is open.
inline constexpr int kTailSaveBytes = 160;

struct RecallState {
  std::array<uint8_t, kTailSaveBytes> TailSave{};  // the line behind the cursor
  uint16_t TailCount = 0;
  uint8_t WindowRow = 0;    // the first of the window's nine rows
  uint8_t RingRow = 0;      // the first of its eight ring rows
  uint8_t KeyBarRow = 0;
  bool CursorBelowLine = false;  // the cursor stood below CursorPos's row when it opened
};

inline constexpr int kVectorSnapshotVectors = 64;

struct StartState {
  uint16_t PspSegment = 0;
  uint16_t EnvironmentSegment = 0;
  uint8_t StartDrive = 0;
  Attribute DosScreenAttribute = 0x07;
  bool AnsiPresent = false;
  uint8_t DosMajor = 0;
  uint8_t DosMinor = 0;
  std::array<char, 16> DosVersionText{};  // "(dos Ver X.00)"
  std::array<uint32_t, kVectorSnapshotVectors> VectorSnapshot{};
  bool RunsAfterBanner = true;  // false: DOS too old, the banner is the last thing shown
  FarPtr BreakHandler;             // the shell's own handlers for 23h and 24h
  FarPtr CriticalErrorHandler;
};

// The five colours of the ColorSet as they stand in the settings image.
struct ColorCopies {
  Attribute CommandScreen = 0;
  Attribute MenuBorder = 0;
  Attribute FKeys = 0;
  Attribute ShiftAltKeys = 0;
  Attribute HeaderBoxes = 0;
  bool operator==(const ColorCopies&) const = default;
};

// The history's position: its write position and the word in front of it in the image (the
// length of the entry the recall screen selected).
struct HistoryPosition {
  uint16_t LengthWord = 0;
  uint16_t WritePos = 0;
  bool operator==(const HistoryPosition&) const = default;
};

// Longest DOS path the file services take, with its NUL.
inline constexpr int kProgramFileBytes = 128;

// How a save failed: moving the file pointer, writing or closing.
enum class SaveError : uint8_t { kNone, kMovePointer, kWrite, kClose };

// Change tracking and the save, beside the image: what the last save (or start-up) left, the
// answer of the last comparison, and the path the save writes to. The hotkey's copy of the
// last save lies in the image (SavedHotkey), as do SaveFlags and LastSaveFlags.
struct SaveTracking {
  bool UnsavedChanges = false;
  ColorCopies SavedColors;          // taken at start-up and at every save
  HistoryPosition SavedHistory;     // taken at start-up and at every save
  // The program file the save writes: the running program's whole DOS path from behind the
  // environment, however long, or the path the user typed at the path request. The image's
  // 60-byte ProgramPath is what the notice and the copy command show.
  std::array<char, kProgramFileBytes> ProgramFile{};
  bool NoticeShown = false;    // the last save showed its notice (the exit reads LastKey then)
  bool CopyLineReady = false;  // choice S left the copy command in the line for the exit
  SaveError LastSaveError = SaveError::kNone;  // how the last save failed
  // The running program's own file when start-up repaired its image (device and inode as at
  // start; 0, 0 otherwise): the save accepts it though its end holds no sound image.
  uint64_t RepairedFileDevice = 0;
  uint64_t RepairedFileInode = 0;
};

// What the colour command remembers beside the image: the menu colours as last painted into
// the menu image (what recolouring replaces) and whether the user accepted shades of grey on
// a monochrome adapter (until the program ends, never saved).
struct ColorMemory {
  ColorCopies MenuPainted;
  bool GreyAccepted = false;
};

// The program's whole state.
struct DataBlock {
  ConsoleState Console;
  SettingsImage Image{};
  CommandLine Line;
  PromptState Prompt;
  ExecState Exec;
  StartState Start;
  SaveTracking Save;
  RecallState Recall;
  ColorMemory Colors;
  BackgroundState Background;
  ReminderState Reminders;
  ReadlineState Readline;
  RoomCalls Calls;  // filled by start-up
};

}  // namespace qel
