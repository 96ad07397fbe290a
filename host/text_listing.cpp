#include "host/text_listing.h"

#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "host/posix_files.h"
#include "host/host_clock.h"
#include "platform/bios.h"
#include "platform/cp437_text.h"
#include "platform/types.h"

namespace qel {
namespace {

constexpr uint8_t kVideoInterrupt = 0x10;
constexpr uint8_t kScrollUpFunction = 0x06;
constexpr uint8_t kTeletypeFunction = 0x0E;
constexpr uint8_t kLineFeed = 0x0A, kCarriageReturn = 0x0D, kBackspace = 0x08, kBell = 0x07;
constexpr int kLastRow = kScreenRows - 1, kLastColumn = kScreenCols - 1;

class TextListingHost : public Host {
 public:
  uint64_t NowNs() override { return HostMonotonicNs(); }
  int64_t LocalWallNs() override { return HostLocalWallNs(); }

  // Time owed by counted loops is slept off; a wait for input would never end.
  void Wait(uint64_t deadline_ns, WaitKind kind, std::span<const int>) override {
    if (kind == WaitKind::kInput) throw ProgramTerminated{kNeedsTerminalExit};
    uint64_t now = HostMonotonicNs();
    if (deadline_ns <= now) return;
    uint64_t wait_ns = deadline_ns - now;
    timespec pause{static_cast<time_t>(wait_ns / 1'000'000'000ull), static_cast<long>(wait_ns % 1'000'000'000ull)};
    nanosleep(&pause, nullptr);
  }

  void TakeKeys(std::vector<KeyInput>&) override {}
  void Present(const Frame&) override {}
  void SetTone(uint32_t, uint64_t) override {}

  HostFiles& Files() override { return files_; }
  PosixFiles files_;
  std::unique_ptr<HostChild> StartChild(const ChildSpec&, int* dos_error) override {
    *dos_error = 2;  // file not found: no program is started without a terminal
    return nullptr;
  }


  // Rows leaving the top of the screen are written out as they go, so a listing of any
  // length takes no more memory than its screen.
  void KeepTopRows(const uint8_t* cells, int count) {
    for (int row = 0; row < count; ++row) AddLine(cells + row * kRowBytes);
    if (pending_.size() >= kFlushBytes) Flush();
  }

  // The screen, after the rows that left it; blank lines at the start and the end left out.
  void Finish(const uint8_t* cells) {
    for (int row = 0; row < kScreenRows; ++row) AddLine(cells + row * kRowBytes);
    Flush();
  }

 private:
  static constexpr size_t kFlushBytes = 64 * 1024;

  void AddLine(const uint8_t* row) {
    std::string line;
    for (int col = 0; col < kScreenCols; ++col) AppendUtf8(line, Cp437ToUnicode(ConstCellRun(row)[col].Char()));
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.empty()) {
      if (started_) ++blank_lines_;  // written only when text follows
      return;
    }
    started_ = true;
    pending_.append(blank_lines_, '\n');
    blank_lines_ = 0;
    pending_ += line;
    pending_ += '\n';
  }

  void Flush() {
    size_t done = 0;
    while (done < pending_.size()) {
      ssize_t n = write(STDOUT_FILENO, pending_.data() + done, pending_.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    pending_.clear();
  }

  std::string pending_;  // lines not written yet
  size_t blank_lines_ = 0;
  bool started_ = false;
};

// How many rows a video call is about to push off the top of the screen: a scroll-up of a
// window that starts at the top row, or the teletype moving on from the bottom row.
int RowsLeavingTop(Machine& m, const Regs& r) {
  if (r.ah() == kScrollUpFunction) {
    const bool from_top = r.ch() == 0 && r.cl() == 0 && r.dl() >= kLastColumn;
    const int window_rows = r.dh() + 1;
    // AL of 0, or of at least the window's height, clears the window and counts as no scroll. With
    // DH 24 the window has 25 rows: AL 1 gives 1, AL 25 gives 0.
    return from_top && r.al() > 0 && r.al() < window_rows ? r.al() : 0;
  }
  if (r.ah() == kTeletypeFunction) {
    ScreenPos cursor = bios::GetCursor(m);
    if (cursor.Row() != kLastRow) return 0;
    const uint8_t ch = r.al();
    if (ch == kLineFeed) return 1;
    // A character written in the last column wraps to a new row and so scrolls; these three
    // controls do not advance the cursor.
    const bool moves = ch != kCarriageReturn && ch != kBackspace && ch != kBell;
    return moves && cursor.Col() == kLastColumn ? 1 : 0;
  }
  return 0;
}

}  // namespace

int RunWithTextListing(MachineConfig config, const std::function<void(Machine&)>& program) {
  TextListingHost host;
  Machine m(host, std::move(config));
  const FarPtr bios_video = m.GetVector(kVideoInterrupt);
  m.SetVector(kVideoInterrupt, m.RegisterHandler("text listing", [&host, bios_video](Machine& m, Regs& r) {
    if (int leaving = RowsLeavingTop(m, r)) host.KeepTopRows(m.VideoMemory(), leaving);
    m.CallFar(bios_video, r);
  }));
  int code = RunProgram(m, program);
  host.Finish(m.VideoMemory());
  return code;
}

}  // namespace qel
