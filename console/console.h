// The screen and keyboard operations every screen of the programs rests on: the cursor through
// the BIOS, direct video memory with retrace synchronisation, the one-line message over a
// saved row, whole-screen and box save and restore, cell insertion and deletion for the line
// editor, waiting for and discarding keys, the calibrated delay, display detection and the
// farewell marquee.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/types.h"

namespace qel {

class Machine;

enum class DisplayAdapterClass : uint8_t {
  kMonochrome = 0,  // monochrome display adapter, video mode 7
  kCga = 1,         // colour graphics adapter
  kEga = 2,         // EGA, whatever display it drives
};

inline constexpr uint16_t kColorCursorShape = 0x0707;
inline constexpr uint16_t kMonoCursorShape = 0x0C0D;
inline constexpr uint16_t kHiddenCursorShape = 0x2007;
inline constexpr uint16_t kBlockCursorShape = 0x0107;
inline constexpr uint16_t kUnderlineCursorShape = 0x0707;
inline constexpr Attribute kMessageAttribute = 0x0B;
inline constexpr int kBoxRow = 1, kBoxCol = 34, kBoxRows = 9, kBoxCols = 12;
inline constexpr int kBoxCells = kBoxRows * kBoxCols;
inline constexpr int kClockRow = 24, kClockCol = 33;
inline constexpr uint16_t kWaitPasses = 65535;
inline constexpr uint8_t kTextEndMark = 0xFF;
inline constexpr int kFarewellTextLength = 79;
inline constexpr int kExitHintTextLength = 80;

// A one-line message: start column, length, final cursor column, then the characters.
struct PromptRecord {
  uint8_t Column;
  uint8_t Length;
  uint8_t CursorColumn;
  std::string_view Text;
};

// The console's part of a program's data.
struct ConsoleState {
  DisplayAdapterClass DisplayClass = DisplayAdapterClass::kEga;
  uint16_t VideoSegment = 0xB800;
  uint16_t CrtcPort = 0x3D4;
  uint8_t StartMode = 3;
  uint16_t NormalCursorShape = kColorCursorShape;
  uint16_t HiddenCursorShape = kHiddenCursorShape;
  ScreenPos CursorPos;
  ScreenPos SavedCursor;
  uint8_t MessageRow = 0;
  Attribute MessageAttribute = kMessageAttribute;
  uint16_t MessageFillWidth = 80;
  bool RowSavePending = false;
  std::array<uint8_t, kRowBytes> RowSaveBuffer{};
  uint16_t RowSaveOffset = 0;
  std::array<uint8_t, kScreenBytes> ScreenSaveBuffer{};
  bool ScreenSaveInhibit = false;
  bool ScreenSaved = false;  // ScreenSaveBuffer holds a screen not yet put back
  bool RowSaved = false;     // RowSaveBuffer holds a message row not yet put back
  FarPtr BreakingKeyService;   // the keyboard service hook of OwnScreenScope
  FarPtr PreviousKeyService;
  std::array<uint8_t, 1440> BoxSaveBuffer{};
  std::array<uint8_t, 800> BoxScratch{};  // the scratch area behind the box buffer
  uint16_t LoopsPerTick = 0;
  bool TimedWaitArmed = false;
  uint16_t LastKey = 0;

  // The farewell marquee's texts (each ended by FFh) and their read positions.
  std::array<uint8_t, kFarewellTextLength + 1> FarewellText{};
  std::array<uint8_t, kExitHintTextLength + 1> ExitHintText{};
  int FarewellPos = 0;
  int ExitHintPos = 0;

  // What other parts of a program plug in: the command-screen attribute that a monochrome
  // display sets to 07h, the refresh of the save summary's marks before a box is shown, and
  // the clock field writer.
  Attribute* CommandScreenAttribute = nullptr;
  std::function<void()> RefreshSaveMarks;
  std::function<void(std::string_view)> WriteClockField;
};

// A screen of the program's own (a command's, the help box) is up from here to the end of
// the scope: Ctrl-C there is the Ctrl-Break key, as DOS treats it (at the prompt it keeps its
// meaning, and a program run meanwhile gets it as its own ^C), and a break is met at once: a
// hook on the BIOS keyboard service asks DOS (function 0Bh) after every key look while a break
// waits, so a screen that reads only the BIOS keyboard is left at the key, not at its next DOS
// call. A screen saved and not put back is left for the restart after a break to put back; a
// scope that ends normally wants it no more. The destructor touches memory only.
class OwnScreenScope {
 public:
  OwnScreenScope(Machine& m, ConsoleState& c);
  ~OwnScreenScope();
  OwnScreenScope(const OwnScreenScope&) = delete;
  OwnScreenScope& operator=(const OwnScreenScope&) = delete;

 private:
  Machine& m_;
  ConsoleState& c_;
  bool ctrl_c_was_break_;
  bool hooked_ = false;
  int unwinding_;
};

// Cursor (BIOS video service, page 0).
void SetCursor(Machine& m, ScreenPos pos);
ScreenPos GetCursor(Machine& m, uint16_t* shape = nullptr);
ScreenPos CursorToLineStart(Machine& m);
void SetBlockCursor(Machine& m);
void SetUnderlineCursor(Machine& m);
void SetNormalCursor(Machine& m, const ConsoleState& c);
void HideCursor(Machine& m, const ConsoleState& c);

// Direct video access.
uint8_t* VideoCells(Machine& m, const ConsoleState& c);  // the 2000 cells at VideoSegment
CellRun VideoCellsAt(Machine& m, const ConsoleState& c, int row, int col = 0);  // from that cell on
// The block of `rows` x `cols` cells from row `top`, column `left` copied into `saved` (its
// rows one after another), and back (memory only).
void SaveVideoBlock(Machine& m, const ConsoleState& c, int top, int left, int rows, int cols, uint8_t* saved);
void RestoreVideoBlock(Machine& m, const ConsoleState& c, int top, int left, int rows, int cols, const uint8_t* saved);
void VideoOff(Machine& m, const ConsoleState& c);
void VideoOn(Machine& m, const ConsoleState& c);
void SaveScreen(Machine& m, ConsoleState& c);
void RestoreScreen(Machine& m, ConsoleState& c);
void SaveMessageRow(Machine& m, ConsoleState& c);
void RestoreMessageRow(Machine& m, ConsoleState& c);
void ShowMessageLine(Machine& m, ConsoleState& c, const PromptRecord& record);
void ShowBox(Machine& m, ConsoleState& c, std::string_view characters);  // 108 characters
void RestoreBox(Machine& m, ConsoleState& c);
void InsertCellAtCursor(Machine& m, ConsoleState& c, int count);
void DeleteCellAtCursor(Machine& m, ConsoleState& c, int count);
void ClearClockArea(ConsoleState& c);

// Output through DOS.
void WriteBytes(Machine& m, const void* data, uint16_t count);        // handle 1
void WriteErrorBytes(Machine& m, const void* data, uint16_t count);   // handle 2
void PrintText(Machine& m, const char* text);                         // up to "$"

// Keyboard.
uint16_t DiscardKey(Machine& m);
void FlushKeys(Machine& m);
uint16_t WaitKey(Machine& m, ConsoleState& c);

// Set-up.
void DetectDisplay(Machine& m, ConsoleState& c);
void CalibrateDelay(Machine& m, ConsoleState& c);

// Exit's farewell.
void SetFarewellDay(Machine& m, ConsoleState& c);
void FarewellMarquee(Machine& m, ConsoleState& c);
void ResetMarqueeTexts(ConsoleState& c);

}  // namespace qel
