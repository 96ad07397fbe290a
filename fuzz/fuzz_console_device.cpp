// The console devices take any bytes from the program and from a child: they must never crash,
// never write outside the screen page, and never leave a cursor they moved outside the screen.
//
// When a child ends, nothing it sent may change how the program's next output comes out: the
// shell's prompt, written after the end, must land as it would on a fresh device.
//
// Input: the first byte picks the device (bit 0: ANSI driver); then commands, each a byte
// followed by its operands: 0 program write, 1 child write (a length byte, then the bytes),
// 2 key encoding (key word, shift flags), 3 cursor placement (row, column, anywhere), 4 the
// child ends and the program writes its prompt (row, column: where).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "host/posix_files.h"
#include "platform/bios.h"
#include "platform/bios_data_area.h"
#include "platform/console_device.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace {

using namespace qel;

// Nothing but a clock: the devices need no more of the host.
class FuzzHost final : public Host {
 public:
  uint64_t NowNs() override { return now_ns_ += 1000; }
  int64_t LocalWallNs() override { return 0; }
  void Wait(uint64_t deadline_ns, WaitKind, std::span<const int>) override {
    now_ns_ = std::max(now_ns_, deadline_ns);
  }
  void TakeKeys(std::vector<KeyInput>&) override {}
  void Present(const Frame&) override {}
  void SetTone(uint32_t, uint64_t) override {}
  HostFiles& Files() override { return files_; }
  PosixFiles files_;
  std::unique_ptr<HostChild> StartChild(const ChildSpec&, int* dos_error) override {
    *dos_error = 2;
    return nullptr;
  }

 private:
  uint64_t now_ns_ = 1'000'000'000;
};

constexpr size_t kGuardBytes = 4096;  // the rest of the page and the next one stay untouched

ScreenPos BiosCursor(Machine& m) {
  return ScreenPos(m.memory().Read8(bda::kSegment, bda::kCursorPos + 1),
                   m.memory().Read8(bda::kSegment, bda::kCursorPos));
}

bool Inside(ScreenPos p) { return p.Row() < kScreenRows && p.Col() < kScreenCols; }

constexpr std::string_view kPromptColour = "\x1b[0;1;36;44m";  // the shell's colour sequence
constexpr std::string_view kPrompt = "C:\\QEL\xB3>";           // with a code page 437 byte
constexpr Attribute kPromptAttribute = 0x1B;
constexpr uint16_t kCursorHidden = 0x2000;
constexpr int kLastPromptColumn = kScreenCols - 1 - static_cast<int>(kPrompt.size());

// The child ends; the prompt must come out in its colour, in order, from where the cursor was
// put, and the cursor be visible after it.
void EndChildAndCheckPrompt(Machine& m, ConsoleDevice& console, bool ansi, uint8_t row, uint8_t col) {
  console.EndChild();
  ScreenPos at(row % kScreenRows, col % (kLastPromptColumn + 1));
  bios::SetCursor(m, at);
  if (ansi) console.Write(reinterpret_cast<const uint8_t*>(kPromptColour.data()), kPromptColour.size());
  console.Write(reinterpret_cast<const uint8_t*>(kPrompt.data()), kPrompt.size());
  ConstCellRun cells(m.VideoMemory() + CellOffset(at));
  for (size_t i = 0; i < kPrompt.size(); ++i) {
    ConstCellRef cell = cells[static_cast<int>(i)];
    if (cell.Char() != static_cast<uint8_t>(kPrompt[i])) std::abort();
    if (ansi && cell.Attr() != kPromptAttribute) std::abort();
  }
  if (BiosCursor(m) != ScreenPos(at.Row(), at.Col() + static_cast<int>(kPrompt.size()))) std::abort();
  if (m.video().CursorShape() & kCursorHidden) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // One machine for all inputs (it is costly to build); a fresh device and screen for each.
  static FuzzHost host;
  static Machine m(host, MachineConfig{});
  bios::SetMode(m, 3);
  bool ansi = data[0] & 1;
  std::unique_ptr<ConsoleDevice> device = ansi ? MakeAnsiConsole(m) : MakeTeletypeConsole(m);
  ConsoleDevice& console = *device;
  const uint8_t* guard = m.VideoMemory() + kScreenBytes;
  std::vector<uint8_t> guard_before(guard, guard + kGuardBytes);

  size_t at = 1;
  auto take = [&](size_t n) {
    std::span<const uint8_t> s(data + at, std::min(n, size - at));
    at += s.size();
    return s;
  };
  while (at < size) {
    uint8_t command = take(1)[0] % 5;
    ScreenPos before = BiosCursor(m);
    if (command <= 1) {
      std::span<const uint8_t> len = take(1);
      std::span<const uint8_t> bytes = take(len.empty() ? 0 : len[0]);
      if (command == 0) {
        console.Write(bytes.data(), bytes.size());
      } else {
        console.WriteChild(bytes.data(), bytes.size());
      }
      uint8_t replies[64];
      while (console.TakeReplies(replies, sizeof replies) > 0) {
      }
    } else if (command == 2) {
      std::span<const uint8_t> key = take(3);
      if (key.size() < 3) break;
      uint8_t out[32];
      if (console.EncodeKey(static_cast<uint16_t>(key[0] | (key[1] << 8)), key[2], out, sizeof out) > sizeof out) {
        std::abort();
      }
    } else if (command == 3) {
      std::span<const uint8_t> pos = take(2);
      if (pos.size() < 2) break;
      bios::SetCursor(m, ScreenPos(pos[0], pos[1]));
      continue;
    } else {
      std::span<const uint8_t> pos = take(2);
      if (pos.size() < 2) break;
      EndChildAndCheckPrompt(m, console, ansi, pos[0], pos[1]);
      continue;
    }
    ScreenPos after = BiosCursor(m);
    if (after != before && !Inside(after)) std::abort();
  }
  if (!std::equal(guard_before.begin(), guard_before.end(), guard)) std::abort();
  return 0;
}
