/*
 * Builds the failure messages as markup strings and ends the program. EndWithMessage prints such a
 * message on cleared rows, while Quit only blanks the screen. Both finish in dos::Terminate with
 * code 0 and do not return.
 */
#include "viewer/viewer_exit.h"

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/dos_kernel.h"
#include "viewer/text_markup.h"
#include "viewer/video_cells.h"

namespace qel {
namespace {

// ClearRows includes its last row, so row 24 keeps what it shows; Quit blanks that row too.
constexpr int kLastMessageClearRow = 23;

// Copies the bytes out because View() points into a temporary Markup that dies with this
// statement. Printed from (0, 0), the text lands at row 2, column 1.
std::string OneLine(std::string_view text) {
  return std::string(Markup().Lines(2).Blanks(1).Text(text).Text("\r\n").End().View());
}

}  // namespace

std::string MemoryErrorMessage(uint16_t dos_error) {
  switch (dos_error) {
    case dos_error::kMemoryBlocksDestroyed: return OneLine("Memory control blocks destroyed.");
    case dos_error::kInsufficientMemory: return OneLine("Insufficient memory.");
    case dos_error::kInvalidMemoryBlock: return OneLine("Memory allocation error.");
    default: return OneLine("Unexplained error allocating memory.");
  }
}

// Printed from row 0, the texts land on rows 1 and 3 and the cursor ends on row 5.
std::string OpenFailureMessage() {
  return std::string(Markup()
                         .Lines(1)
                         .Blanks(1)
                         .Text("Unable to open file.")
                         .Segment()
                         .Lines(2)
                         .Blanks(1)
                         .Text("MANUAL.QEL should be in the current directory.")
                         .Segment()
                         .Lines(2)
                         .Blanks(0)
                         .End()
                         .View());
}

std::string PathTooLongMessage() { return OneLine("Pathname too long."); }

std::string ReadErrorMessage() { return OneLine("Error reading file."); }

void EndWithMessage(Viewer& v, std::string_view message) {
  ClearRows(v.m, v.console, 0, kLastMessageClearRow, v.state.NormalAttribute);
  // Markup new lines count from the current row, so the cursor goes home before printing.
  bios::SetCursor(v.m, ScreenPos(0, 0));
  PrintMarkup(v.m, MarkupVariant::kViewer, message);
  SetNormalCursor(v.m, v.console);
  dos::Terminate(v.m, 0);
}

void Quit(Viewer& v) {
  ClearRows(v.m, v.console, 0, kScreenRows - 1, v.state.NormalAttribute);
  bios::SetCursor(v.m, ScreenPos(0, 0));
  SetNormalCursor(v.m, v.console);
  dos::Terminate(v.m, 0);
}

}  // namespace qel
