// The PC the programs run on: memory, the CPU's interrupt flag and `INT n` dispatch through the
// vector table, the I/O ports of the devices, and the pacing of emulated time. Hardware
// interrupts (timer, keyboard) are delivered at safe points: on every call into the layer.
//
// The BIOS and DOS services are handlers in the vector table like any other; the programs
// reach them through `Int` (or the typed wrappers of bios.h and dos.h), and a program that
// saves a vector and chains to it behaves as on a PC.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/cell_extras.h"
#include "platform/frame.h"
#include "platform/host.h"
#include "platform/keyboard_controller.h"
#include "platform/memory.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/regs.h"
#include "platform/types.h"
#include "platform/video_adapter.h"

namespace qel {

class Machine;
class KeyboardFeed;
class ConsoleDevice;
class DosKernel;
class DosFileSystem;
class DosExec;
class Speaker;

using Handler = std::function<void(Machine&, Regs&)>;

struct DriveMapping {
  char letter;            // 'A'..'Z'
  std::string host_root;  // host directory that is the drive's root
};

struct MachineConfig {
  AdapterKind adapter = AdapterKind::kEgaColor;
  bool ansi_driver = true;
  // The TERM a child gets with the ANSI driver: a description of the console's sixteen
  // colours (the real back-end picks one the host's terminal database holds).
  std::string child_terminal_type = "xterm-16color";
  uint8_t dos_major = 3;  // the DOS version the layer reports
  uint8_t dos_minor = 30;
  std::vector<DriveMapping> drives{};    // C: is "/" unless it is given here
  std::string program_host_path{};       // the running program's own file
  std::vector<std::string> arguments{};  // joined into the PSP command tail
  std::vector<std::string> environment{};  // NAME=value, in order
  std::string host_directory{};          // start directory (empty: the host's current one)
  // Set when the program starts at a terminal's cursor: the screen then starts unwritten
  // (kUnwrittenChar cells) with the BIOS cursor here. Otherwise it starts blank at 0,0.
  std::optional<ScreenPos> start_cursor{};
};

// Thrown by DOS function 4Ch and the default break handler to end the running program; caught
// by RunProgram, or by load-and-execute when the program ended is the child. `from_outside`
// marks an end the host asks for (the terminal gone, a terminating signal): that ends the
// whole program, the one that runs a child too, not only the child.
struct ProgramTerminated {
  uint8_t exit_code;
  bool from_outside = false;
};

class Machine {
 public:
  Machine(Host& host, MachineConfig config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Host& host() { return host_; }
  const MachineConfig& config() const { return config_; }
  Memory& memory() { return memory_; }

  // CPU.
  void Cli() { interrupts_enabled_ = false; }
  void Sti();
  // Puts the flag back as it was saved (as POPF or IRET do): no interrupt is delivered here,
  // what is due comes at the next call into the layer. Safe in a destructor.
  void RestoreInterruptFlag(bool enabled) { interrupts_enabled_ = enabled; }
  bool InterruptsEnabled() const { return interrupts_enabled_; }
  // A software interrupt: the handler the vector points at runs with interrupts disabled;
  // the flag is restored on return, as by IRET.
  void Int(uint8_t vector, Regs& r);
  // A far call to a handler with the flags pushed, as a hook chains to the vector it saved.
  void CallFar(FarPtr target, Regs& r);
  FarPtr RegisterHandler(std::string name, Handler handler);
  FarPtr GetVector(uint8_t vector) const { return FarPtr(memory_.Read32(0, vector * 4)); }
  void SetVector(uint8_t vector, FarPtr target) { memory_.Write32(0, vector * 4, target.value); }
  // The far pointer's handler name ("" when the pointer leads to no handler).
  std::string HandlerName(FarPtr target) const;

  // I/O ports.
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);

  // Pacing (platform/pacing.cpp holds the rule). Spin is a busy loop of `iterations` empty
  // turns; Charge adds the cost of a counted pass in emulated time. Owed time is realised by
  // sleeping on host input.
  void Spin(uint32_t iterations);
  void Charge(uint64_t ns, WaitKind kind);
  // The program has read the tick count `count` (interrupt 1Ah function 00h).
  void OnTickRead(uint32_t count);
  // The host's monotonic moment of a moment on the machine's time line.
  uint64_t HostMoment(uint64_t machine_ns) const;
  // Waits for input (a key, or one of `fds` readable) until `deadline_ns`, delivering timer
  // interrupts meanwhile. Used by blocking reads and by the child pump.
  void WaitForInput(uint64_t deadline_ns, std::span<const int> fds = {});
  // The same while output floods in: what changed is shown at its frame, a frame interval
  // after the last picture, rather than at once, so a flood is drawn at the frame rate.
  void WaitForInputInFrames(uint64_t deadline_ns, std::span<const int> fds);
  // Emulated time: the host clock, or ahead of it by the pacing not yet slept off.
  uint64_t NowNs() { return EmulatedNow(); }
  // How many times the machine has slept on the host: the world may have moved meanwhile
  // (files changed on the host while the program waited for a key).
  uint64_t HostWaits() const { return host_waits_; }

  // Hardware interrupts due now are delivered here (and on every call into the layer).
  void SafePoint();
  // The same, looking at the clock and the host's keys whatever happened before.
  void FullSafePoint();
  // Keys typed ahead while a child ran and handed back unread: they come before every host key
  // still on its way in (those were typed later), as KeyOrigin::kTypedAhead.
  void KeepTypeAhead(std::vector<KeyInput> keys);
  // The next key on its way into the BIOS buffer is one typed ahead.
  bool TypedAheadOnTheWay() const;
  // A key is inside the keyboard controller, between the host and the BIOS buffer.
  bool KeyInController() const;
  // Host keys are on their way into the BIOS buffer (a paste waits for room, or a key is in
  // the keyboard controller).
  bool InputOnTheWay() const;
  // A paste the line editor reads whole: the pasted keys still waiting when a line goes to
  // run are kept back from the command (from the front of the BIOS buffer and of the keys on
  // their way), and given back at the next prompt in front of every key that came since.
  // Keys typed ahead are not kept back: they are the command's input.
  void KeepPasteBack();
  void GivePasteBack();
  // Depth of hardware interrupt handlers running (0 in the program's own code).
  int InterruptDepth() const { return interrupt_depth_; }

  // Devices.
  Pic& pic() { return pic_; }
  Pit& pit() { return pit_; }
  KeyboardController& keyboard_controller() { return kbc_; }
  VideoAdapter& video() { return video_; }
  KeyboardFeed& keyboard_feed() { return *keyboard_feed_; }
  Speaker& speaker() { return *speaker_; }
  uint8_t* VideoMemory() { return memory_.At(Memory::Linear(video_.Segment(), 0)); }
  // What a child's text shows beyond the attributes in video memory (underline, italic).
  CellExtras& VideoExtras() { return video_extras_; }

  // Services.
  DosKernel& dos() { return *dos_; }
  DosFileSystem& files() { return *files_; }
  DosExec& exec() { return *exec_; }
  ConsoleDevice& console() { return *console_; }

  // Draws the screen now when it changed since the last picture.
  void Present();
  // The screen as it is now, cursor and all, is what the terminal keeps when the program ends
  // (`keep`), or the last picture again (false).
  void KeepPictureAtEnd(bool keep);
  // Moves the contents of a rectangle of the text page (as ScrollCells); rows that a scroll
  // of the whole screen pushes off its top are kept for the next picture.
  void ScrollPage(int top, int bottom, int left, int right, int up, int leftward, Attribute fill);
  // Keeps `count` rows that leave the top of the whole screen for the next picture, the
  // highest first (for a device that scrolls video memory its own way).
  void KeepScrolledOff(const uint8_t* rows, int count);
  // The rows that left the screen are erased (a CSI 3 J written to the console): those not yet
  // shown are dropped, and the next picture erases the terminal's scrollback.
  void EraseScrolledOff();

 private:
  struct FlagsScope;
  struct HardwareScope;
  struct TimerIrqScope;
  struct HandlerEntry {
    std::string name;
    Handler handler;
  };
  void Dispatch(FarPtr target, Regs& r);
  bool DeliverHardwareInterrupts();
  void RaiseDueInterrupts(uint64_t now);
  bool TakeHostKeys();
  std::optional<KeyInput> TakeBufferHead();
  uint64_t EmulatedNow();
  uint64_t ClockNow();      // the host's clock plus the lead taken
  uint64_t TickHorizon();  // ticks up to this moment are due
  bool OnTime(uint64_t clock_now) const;
  uint64_t SleepPiece(WaitKind kind, uint64_t clock_now) const;
  void SleepOnHost(uint64_t deadline_ns, WaitKind kind, std::span<const int> fds);
  bool TakeLead();
  void ShowOnFrame(uint64_t clock_now);
  static constexpr int kMaxTicksPerCharge = 1 << 20;
  static constexpr int kSafePointsPerClockLook = 64;
  int quiet_safe_points_ = 0;
  bool TimerHooked() const;
  uint64_t NextTimerDeadline(uint64_t fallback) const;
  void Settle(WaitKind kind);
  bool PictureChanged();
  uint64_t FullWindowVersion() const;
  void ShowAtItsMoment();
  void WaitForHost(uint64_t deadline_ns, std::span<const int> fds);  // then a full safe point
  uint64_t next_screen_look_ns_ = 0;  // emulated time of the next look for a drawn picture
  bool InputPending() const;
  void FeedHeldKeys();

  Host& host_;
  MachineConfig config_;
  Memory memory_;
  Pic pic_;
  Pit pit_;
  KeyboardController kbc_;
  VideoAdapter video_;
  std::deque<HandlerEntry> handlers_;  // a deque: entries stay put while handlers register more
  FarPtr default_timer_, default_tick_hook_;
  bool interrupts_enabled_ = true;
  int interrupt_depth_ = 0;
  int timer_irq_depth_ = 0;  // timer interrupt handlers running
  bool in_safe_point_ = false;
  uint64_t emulated_ns_ = 0;     // where emulated time has got to (never behind the clock)
  uint64_t lead_ns_ = 0;         // how far the machine's clock runs ahead of the host's
  bool waiting_for_input_ = false;  // the last counted pass was a wait for input
  bool spinning_on_tick_ = false;   // the program reads the tick count between empty loops
  uint32_t last_tick_read_ = 0;
  uint32_t calls_since_tick_read_ = 0;  // interrupts and port accesses since then
  uint64_t host_waits_ = 0;
  uint64_t waited_until_ns_ = 0;  // the end of the last wait on the host: ticks due by then wait their turn
  uint64_t last_key_poll_ns_ = 0;
  uint64_t last_host_key_ns_ = 0;
  uint64_t last_present_ns_ = 0;
  uint64_t last_screen_change_ns_ = 0;
  std::vector<uint8_t> presented_;  // the last picture handed to the host
  uint16_t presented_cursor_ = 0xFFFF, presented_shape_ = 0;
  uint8_t presented_mode_ = 0, presented_border_ = 0xFF;
  uint64_t presented_full_window_ = 0;  // version of the full-window picture handed (0: none)
  CellExtras video_extras_;
  std::vector<uint8_t> presented_extras_;  // of the last picture handed (kScreenCells bytes)
  uint64_t presented_extras_version_ = 0;
  std::vector<uint8_t> scrolled_off_;  // rows pushed off the top since the last picture
  // Their extras, kScreenCols bytes a row, in step with them once one of them had any
  // (empty: none had).
  std::vector<uint8_t> scrolled_extras_;
  bool scrolled_off_erased_ = false;    // since the last picture
  std::vector<KeyInput> key_scratch_;
  std::deque<KeyInput> held_keys_;  // host keys not yet handed to the keyboard controller
  std::deque<KeyInput> kept_paste_;  // a paste kept back while a command runs

  std::unique_ptr<KeyboardFeed> keyboard_feed_;
  std::unique_ptr<Speaker> speaker_;
  std::unique_ptr<DosKernel> dos_;
  std::unique_ptr<DosFileSystem> files_;
  std::unique_ptr<DosExec> exec_;
  std::unique_ptr<ConsoleDevice> console_;

};

// Runs a program's main routine on the machine until it returns or ends through DOS; gives
// its exit code (0 when it simply returns).
int RunProgram(Machine& m, const std::function<void(Machine&)>& main);

}  // namespace qel
