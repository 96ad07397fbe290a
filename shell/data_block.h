// The shell's one data area: the console's state, the settings image, the command line with
// its prompt, what start-up records, and what the execution of a command keeps. Everything the
// shell works on lives here for the whole run; nothing is allocated after start-up.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "console/console.h"
#include "persist/settings_image.h"
#include "platform/types.h"

namespace qel {

// What a function-key command answers; any value not named here starts a new line.
using ResultCode = uint16_t;
inline constexpr ResultCode ResultDone = 0xF0F0;
inline constexpr ResultCode ResultContinue = 0xF0F1;
inline constexpr ResultCode ResultExecute = 0xF0F2;
inline constexpr ResultCode ResultUnchanged = 0x4321;

// What an editor key handler answers.
enum class EditContinuation : uint8_t { KeepEditing, NewLine, ExecuteLine };

inline constexpr int kLineMax = 80;            // characters a user can type
inline constexpr int kLineTextBytes = 96;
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
  uint8_t NoHistory = 0;
  uint8_t ShiftHeld = 0;
  uint8_t AlarmHoldRequest = 0;
  uint8_t BottomRowInUse = 0;
  uint8_t PendingRun = 0;
  uint8_t LineSurvivesClear = 0;  // set around a screen clear that must keep the line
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
  uint8_t AbortRequested = 0;
  uint8_t SaveAfterCommand = 0;
  uint8_t ReminderScreenUp = 0;
};

inline constexpr int kVectorSnapshotVectors = 64;

struct StartState {
  uint16_t PspSegment = 0;
  uint16_t EnvironmentSegment = 0;
  uint8_t StartDrive = 0;
  Attribute DosScreenAttribute = 0x07;
  uint8_t AnsiPresent = 0;
  uint8_t DosMajor = 0;
  uint8_t DosMinor = 0;
  std::array<char, 16> DosVersionText{};  // "(dos Ver X.00)"
  std::array<uint32_t, kVectorSnapshotVectors> VectorSnapshot{};
  uint16_t HistoryStartPos = 0;      // the write position at start
  uint16_t HistoryStartWord = 0;     // and the word in front of it
  uint8_t RunsAfterBanner = 1;       // 0: DOS too old, the banner is the last thing shown
  FarPtr BreakHandler;             // the shell's own handlers for 23h and 24h
  FarPtr CriticalErrorHandler;
};

// The program's whole state.
struct DataBlock {
  ConsoleState Console;
  SettingsImage Image{};
  CommandLine Line;
  PromptState Prompt;
  ExecState Exec;
  StartState Start;
};

}  // namespace qel
