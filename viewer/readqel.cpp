#include "viewer/readqel.h"
#include "viewer/manual_path.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/bios.h"
#include "platform/dos.h"
#include "viewer/dos_manual_file.h"
#include "viewer/file_buffer.h"
#include "viewer/key_loop.h"
#include "viewer/page_engine.h"
#include "viewer/video_cells.h"
#include "viewer/viewer_exit.h"
#include "viewer/viewer_screens.h"

namespace qel {
namespace {

// The program's image with its data, the stack room behind it, the provisional buffer of the
// start, and the room kept behind the file buffer.
constexpr uint32_t kProgramBytes = 3'584;
constexpr uint32_t kStackBytes = 512;
constexpr uint32_t kProvisionalBuffer = 4'096;
constexpr uint32_t kBufferSlack = 32;
constexpr uint32_t kParagraph = 16;
constexpr int kLastStartClearRow = 23;
// A directory buffer larger than DOS's 64 bytes, so an over-long directory shows as
// "Pathname too long." and never overruns the path area.

uint16_t Paragraphs(uint32_t bytes) {
  return static_cast<uint16_t>((kProgramBytes + kStackBytes + bytes + kParagraph - 1) / kParagraph);
}

// The memory block of the program, resized to hold `buffer` bytes of file buffer.
void ResizeMemory(Viewer& v, uint32_t buffer) {
  uint16_t error = dos::ResizeBlock(v.m, dos::PspSegment(v.m), Paragraphs(buffer));
  if (error != 0) EndWithMessage(v, MemoryErrorMessage(error));
}

Attribute AttributeUnderCursor(Machine& m) { return static_cast<Attribute>(bios::ReadCell(m) >> 8); }

std::string BuildManualPath(Viewer& v) {
  std::string path;
  switch (BuildManualPath(v.m, path)) {
    case ManualPathResult::kBuilt: break;
    case ManualPathResult::kDirectoryUnreadable: EndWithMessage(v, OpenFailureMessage());
    case ManualPathResult::kTooLong: EndWithMessage(v, PathTooLongMessage());
  }
  return path;
}

// The size from a directory search on the path; a search that fails (a hidden file, say)
// falls back to the file's end.
uint32_t ManualSize(Viewer& v, const std::string& path, uint16_t handle) {
  std::array<uint8_t, dos::kDtaBytes> dta{};
  dos::SetDta(v.m, dta.data());
  if (dos::FindFirst(v.m, path.c_str(), 0) == 0) {
    uint32_t size;
    std::memcpy(&size, dta.data() + dos::kDtaSize, sizeof size);
    return size;
  }
  dos::Result<uint32_t> end = dos::Seek(v.m, handle, dos::SeekFrom::kEnd, 0);
  if (!end.ok()) EndWithMessage(v, ReadErrorMessage());
  return end.value;
}

// The manual of the current directory; when there is none there, the one that came with the
// programs, so readqel works from any directory once installed. `path` is the one opened.
dos::Result<uint16_t> OpenManual(Viewer& v, std::string& path) {
  dos::Result<uint16_t> opened = dos::Open(v.m, path.c_str(), dos::Access::kRead);
  if (opened.ok()) return opened;
  for (const std::string& shipped : ShippedManualPaths(v.m)) {
    opened = dos::Open(v.m, shipped.c_str(), dos::Access::kRead);
    if (opened.ok()) {
      path = shipped;
      return opened;
    }
  }
  EndWithMessage(v, OpenFailureMessage());
}

}  // namespace

void ReadqelMain(Machine& m) {
  Viewer v{m};
  if (uint16_t error = dos::ResizeBlock(m, dos::PspSegment(m), Paragraphs(kProvisionalBuffer))) {
    // Nothing is known of the screen yet: learn it, so the message shows where it should.
    DetectDisplay(m, v.console);
    v.state.NormalAttribute = AttributeUnderCursor(m);
    EndWithMessage(v, MemoryErrorMessage(error));
  }
  DetectDisplay(m, v.console);
  v.tables = BuildDelayTables(m, v.console);
  v.state.NormalAttribute = AttributeUnderCursor(m);
  ClearRows(m, v.console, 0, kLastStartClearRow, v.state.NormalAttribute);

  std::string path = BuildManualPath(v);
  dos::Result<uint16_t> opened = OpenManual(v, path);
  uint32_t size = ManualSize(v, path, opened.value);
  DosManualFile file(m, opened.value);
  FileBuffer buffer(file, size);
  ResizeMemory(v, (buffer.BlockMode() ? BlockSize : size) + kBufferSlack);

  ShowIntro(v);
  ClearRows(m, v.console, 0, kScreenRows - 1, v.state.NormalAttribute);
  v.state.HeaderDue = true;
  DrawHeader(v);
  bios::SetCursor(m, ScreenPos(kFirstTextRow, 0));
  HideCursor(m, v.console);

  if (!buffer.ReadBlock(buffer.BlockMode() ? BlockKind::kFirst : BlockKind::kWholeFile)) {
    EndWithMessage(v, ReadErrorMessage());
  }
  VideoTextArea area(m, v.console, v.state.NormalAttribute);
  PageEngine engine(buffer, area, v.state.NormalAttribute);
  v.engine = &engine;
  if (!engine.MoveHome()) EndWithMessage(v, ReadErrorMessage());
  RunKeyLoop(v);
}

}  // namespace qel
