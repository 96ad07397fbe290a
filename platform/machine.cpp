#include "platform/machine.h"

#include <algorithm>
#include <cstring>

#include "platform/bios.h"
#include "platform/bios_data_area.h"
#include "platform/console_device.h"
#include "platform/dos_exec.h"
#include "platform/dos_file_system.h"
#include "platform/dos_kernel.h"
#include "platform/interrupts.h"
#include "platform/keyboard_feed.h"
#include "platform/pacing.h"
#include "platform/speaker.h"
#include "platform/text_page.h"

namespace qel {

namespace {
// At most this many rows that scrolled off wait for a picture; older ones are let go.
constexpr size_t kMaxScrolledRows = 2000;
}  // namespace
namespace {

constexpr uint16_t kHandlerSegment = 0xF000;
constexpr uint16_t kHandlerBase = 0x0100;
constexpr uint16_t kHandlerStride = 4;

}  // namespace

Machine::Machine(Host& host, MachineConfig config)
    : host_(host), config_(std::move(config)), video_(config_.adapter) {
  FarPtr iret = RegisterHandler("IRET", [](Machine&, Regs&) {});
  for (int v = 0; v < 256; ++v) SetVector(static_cast<uint8_t>(v), iret);

  keyboard_feed_ = std::make_unique<KeyboardFeed>(*this);
  speaker_ = std::make_unique<Speaker>(*this);
  InstallBios(*this);
  default_timer_ = GetVector(vec::kTimer);
  default_tick_hook_ = GetVector(vec::kUserTick);

  dos_ = std::make_unique<DosKernel>(*this);
  files_ = std::make_unique<DosFileSystem>(*this, config_.drives, config_.host_directory);
  exec_ = std::make_unique<DosExec>(*this);
  console_ = config_.ansi_driver ? MakeAnsiConsole(*this) : MakeTeletypeConsole(*this);
  files_->Install(*dos_);
  exec_->Install(*dos_);

  if (config_.start_cursor) {
    CellRun cells(VideoMemory());
    for (int i = 0; i < kScreenCells; ++i) cells[i].Set(kUnwrittenChar, kUnwrittenAttribute);
    bios::SetCursor(*this, *config_.start_cursor);
  }

  std::string tail;
  for (const std::string& a : config_.arguments) tail += " " + a;
  dos_->BuildProcess(config_.environment, files_->DosPathOfHostFile(config_.program_host_path), tail);

  uint64_t now = host_.NowNs();
  emulated_ns_ = now;
  pit_.Start(now);
  presented_.assign(kScreenBytes, 0xFF);
  presented_extras_.assign(kScreenCells, 0);
}

Machine::~Machine() = default;

FarPtr Machine::RegisterHandler(std::string name, Handler handler) {
  uint16_t offset = static_cast<uint16_t>(kHandlerBase + handlers_.size() * kHandlerStride);
  handlers_.push_back({std::move(name), std::move(handler)});
  return FarPtr(kHandlerSegment, offset);
}

std::string Machine::HandlerName(FarPtr target) const {
  if (target.Segment() != kHandlerSegment || target.Offset() < kHandlerBase) return "";
  size_t index = (target.Offset() - kHandlerBase) / kHandlerStride;
  if ((target.Offset() - kHandlerBase) % kHandlerStride || index >= handlers_.size()) return "";
  return handlers_[index].name;
}

void Machine::Dispatch(FarPtr target, Regs& r) {
  if (target.Segment() != kHandlerSegment || target.Offset() < kHandlerBase) return;
  size_t index = (target.Offset() - kHandlerBase) / kHandlerStride;
  if ((target.Offset() - kHandlerBase) % kHandlerStride || index >= handlers_.size()) return;
  handlers_[index].handler(*this, r);
}

void Machine::Sti() {
  interrupts_enabled_ = true;
  FullSafePoint();
}

// The flags a handler returns to (IRET): restored however the handler is left, also when
// the program is ended from inside it.
struct Machine::FlagsScope {
  Machine& m;
  bool saved;
  explicit FlagsScope(Machine& machine) : m(machine), saved(machine.interrupts_enabled_) {}
  ~FlagsScope() { m.interrupts_enabled_ = saved; }
};

struct Machine::HardwareScope {
  Machine& m;
  explicit HardwareScope(Machine& machine) : m(machine) {
    ++m.interrupt_depth_;
    m.interrupts_enabled_ = false;
  }
  ~HardwareScope() {
    m.interrupts_enabled_ = true;
    --m.interrupt_depth_;
  }
};

// Counts the timer interrupt's handlers running, for the ticks that wait for them.
struct Machine::TimerIrqScope {
  Machine& m;
  bool timer;
  TimerIrqScope(Machine& machine, bool is_timer) : m(machine), timer(is_timer) { m.timer_irq_depth_ += timer; }
  ~TimerIrqScope() { m.timer_irq_depth_ -= timer; }
};

void Machine::Int(uint8_t vector, Regs& r) {
  ++calls_since_tick_read_;
  SafePoint();
  FlagsScope flags(*this);
  interrupts_enabled_ = false;
  Dispatch(GetVector(vector), r);
}

void Machine::CallFar(FarPtr target, Regs& r) {
  FlagsScope flags(*this);
  Dispatch(target, r);
}

uint8_t Machine::In(uint16_t port) {
  ++calls_since_tick_read_;
  SafePoint();
  switch (port) {
    case kPicCommandPort: return pic_.InServiceRegister();
    case kPicMaskPort: return pic_.ReadMask();
    case kKbdDataPort: return kbc_.ReadData();
    case kSystemPortB: return kbc_.PortB();
    default: break;
  }
  if (port >= kPitChannel0Port && port <= kPitControlPort) return pit_.ReadPort(port);
  if (video_.HandlesPort(port)) return video_.ReadPort(port);
  return 0xFF;
}

void Machine::Out(uint16_t port, uint8_t value) {
  ++calls_since_tick_read_;
  switch (port) {
    case kPicCommandPort: pic_.WriteCommand(value); break;
    case kPicMaskPort: pic_.WriteMask(value); break;
    case kSystemPortB:
      kbc_.WritePortB(value);
      speaker_->Update();
      break;
    default:
      if (port >= kPitChannel0Port && port <= kPitControlPort) {
        uint32_t channel0 = pit_.Channel0Generation();
        pit_.WritePort(port, value);
        // A new rate counts from now: the next interrupt comes one new period later.
        if (pit_.Channel0Generation() != channel0) pit_.Start(EmulatedNow());
        if (port == kPitChannel2Port) speaker_->Update();
      } else if (video_.HandlesPort(port)) {
        video_.WritePort(port, value);
      }
  }
  SafePoint();
}

void Machine::RaiseDueInterrupts(uint64_t now) {
  // A tick gathered in a wait is not served inside the handler of the tick before it: that
  // handler may have taken its hooks out for a piece of work, and the gathered tick, whose
  // moment came before, belongs to them. It waits for the handler to return, or for a tick's
  // time of the handler's own to pass (a handler that waits for ticks gets them).
  const bool gathered = pit_.NextIrqNs() <= waited_until_ns_;
  const bool held = gathered && timer_irq_depth_ > 0 && now < waited_until_ns_ + pit_.Channel0PeriodNs();
  if (now >= pit_.NextIrqNs() && !held) {
    uint64_t period = pit_.Channel0PeriodNs();
    uint64_t behind = (now - pit_.NextIrqNs()) / period;
    if (behind > 1 && !TimerHooked()) {
      // Nobody but the BIOS counts these ticks: bring the count up to date at once instead of
      // waking for every one while the program slept.
      AddTicks(*this, static_cast<uint32_t>(behind));
      pit_.Skip(behind);
    }
    // Ticks gather while the machine waits on the host (it wakes once a second when only a
    // tick hook counts them): each of those waits its turn until the one before it has been
    // taken, so a hook that counts ticks (the shell's work slot every 99) sees them all, only
    // later than their moment. A tick that comes while the last one still waits for delivery
    // otherwise (interrupts off through a busy stretch) is lost, as on a PC.
    if (!pic_.Requested(kIrqTimer)) {
      if (pit_.TakeDue(now)) pic_.Request(kIrqTimer);
    } else if (pit_.NextIrqNs() > waited_until_ns_) {
      pit_.TakeDue(now);
    }
  }
  if (!held_keys_.empty()) FeedHeldKeys();
  if (!kbc_.Loaded() && kbc_.LoadNext()) pic_.Request(kIrqKeyboard);
}

bool Machine::TakeHostKeys() {
  uint64_t now = ClockNow();
  last_key_poll_ns_ = now;
  key_scratch_.clear();
  host_.TakeKeys(key_scratch_);
  held_keys_.insert(held_keys_.end(), key_scratch_.begin(), key_scratch_.end());
  bool arrived = !key_scratch_.empty();
  FeedHeldKeys();
  if (!arrived) return false;
  last_host_key_ns_ = now;
  spinning_on_tick_ = false;
  // A key ends any pacing wait at once: the time still owed is forgiven, back to the last
  // tick at the most, so the ticks already delivered stay in the past. A key that ends a
  // wait for input forgives all of it (the pacing rule, platform/pacing.cpp): a tick the
  // program counted ahead of the clock there only makes the next one come later.
  uint64_t last_tick = pit_.NextIrqNs() - std::min(pit_.NextIrqNs(), pit_.Channel0PeriodNs());
  emulated_ns_ = waiting_for_input_ ? now : std::max({now, last_tick, std::min(emulated_ns_, now)});
  return true;
}

void Machine::KeepTypeAhead(std::vector<KeyInput> keys) {
  for (KeyInput& key : keys) key.origin = KeyOrigin::kTypedAhead;
  held_keys_.insert(held_keys_.begin(), keys.begin(), keys.end());
  FeedHeldKeys();
}

bool Machine::TypedAheadOnTheWay() const {
  if (KeyInController() && keyboard_feed_->PushingOrigin() == KeyOrigin::kTypedAhead) return true;
  return !held_keys_.empty() && held_keys_.front().origin == KeyOrigin::kTypedAhead;
}

bool Machine::KeyInController() const {
  return !kbc_.QueueEmpty() || kbc_.Loaded() || pic_.Requested(kIrqKeyboard);
}

// Keys typed faster than the program reads them (a paste) wait here rather than overflow the
// BIOS buffer: one goes to the keyboard controller only when the last one has been taken in
// and the buffer has room.
void Machine::FeedHeldKeys() {
  while (!held_keys_.empty() && kbc_.QueueEmpty() && !kbc_.Loaded() && BiosBufferRoom(memory_) >= 2) {
    keyboard_feed_->Push(held_keys_.front());
    held_keys_.pop_front();
    if (held_keys_.empty() || held_keys_.front().kind != KeyInput::Kind::kChar) break;
  }
}

// The key word at the head of the BIOS buffer, taken out as a key given back whole (its word,
// its exact text and its origin); nothing when the buffer is empty.
std::optional<KeyInput> Machine::TakeBufferHead() {
  if (BiosBufferEmpty(memory_)) return std::nullopt;
  const KeyOrigin origin = keyboard_feed_->HeadKeyOrigin();
  const KeyWord word = TakeBiosKey(*this);
  KeyInput key;
  key.kind = KeyInput::Kind::kChar;
  key.scan = word.Scan();
  key.ch = word.Char();
  key.text = keyboard_feed_->LastRead().text;
  key.text_size = keyboard_feed_->LastRead().text_size;
  key.origin = origin;
  return key;
}

void Machine::KeepPasteBack() {
  FullSafePoint();
  while (keyboard_feed_->HeadKeyOrigin() == KeyOrigin::kPasted) kept_paste_.push_back(*TakeBufferHead());
  // The paste's keys on their way follow only a paste kept whole so far: behind a key that
  // stays for the command they are the command's too.
  const bool whole = BiosBufferEmpty(memory_);
  while (whole && !held_keys_.empty() && held_keys_.front().origin == KeyOrigin::kPasted) {
    kept_paste_.push_back(held_keys_.front());
    held_keys_.pop_front();
  }
}

void Machine::GivePasteBack() {
  if (kept_paste_.empty()) return;
  // What came into the buffer meanwhile (keys typed ahead while the command ran, handed back
  // at its end) was typed after the paste: it goes back behind it.
  FullSafePoint();
  std::vector<KeyInput> later;
  while (std::optional<KeyInput> key = TakeBufferHead()) later.push_back(*key);
  held_keys_.insert(held_keys_.begin(), later.begin(), later.end());
  held_keys_.insert(held_keys_.begin(), kept_paste_.begin(), kept_paste_.end());
  kept_paste_.clear();
  FeedHeldKeys();
}

bool Machine::DeliverHardwareInterrupts() {
  bool delivered = false;
  while (interrupts_enabled_) {
    int irq = pic_.NextDeliverable();
    if (irq < 0) break;
    delivered = true;
    pic_.Acknowledge(static_cast<uint8_t>(irq));
    uint32_t tag = irq == kIrqKeyboard ? kbc_.LoadedTag() : 0;
    uint32_t stored_before = keyboard_feed_->StoredCount();
    Regs r;
    {
      HardwareScope scope(*this);
      TimerIrqScope timer(*this, irq == kIrqTimer);
      FarPtr handler = GetVector(static_cast<uint8_t>(kIrqVectorBase + irq));
      Dispatch(handler, r);
    }
    if (irq == kIrqKeyboard) {
      kbc_.Served();
      keyboard_feed_->OnByteServed(tag, keyboard_feed_->StoredCount() != stored_before);
    }
    if (interrupt_depth_ == 0) exec_->OnHandlersDone();
    RaiseDueInterrupts(TickHorizon());
  }
  return delivered;
}

uint64_t Machine::EmulatedNow() {
  emulated_ns_ = std::max(emulated_ns_, ClockNow());
  return emulated_ns_;
}

void Machine::SafePoint() {
  // Most safe points have nothing to do: the clock is looked at only every few of them, so a
  // program that calls the layer a million times a second (1024-byte reads) does not pay a
  // clock read for each call.
  if (++quiet_safe_points_ < kSafePointsPerClockLook && pic_.NextDeliverable() < 0) return;
  FullSafePoint();
}

void Machine::FullSafePoint() {
  quiet_safe_points_ = 0;
  if (in_safe_point_) {
    // Called again from inside a handler being delivered: only nested delivery happens here.
    DeliverHardwareInterrupts();
    return;
  }
  in_safe_point_ = true;
  uint64_t clock_now = ClockNow();
  if (clock_now - last_key_poll_ns_ >= pacing::kKeyPollIntervalNs) TakeHostKeys();
  keyboard_feed_->CheckBufferFlushed();
  speaker_->Tick(host_.NowNs());
  RaiseDueInterrupts(TickHorizon());
  in_safe_point_ = false;
  DeliverHardwareInterrupts();
  ShowOnFrame(clock_now);
}

bool Machine::InputOnTheWay() const { return !held_keys_.empty() || KeyInController(); }

bool Machine::InputPending() const {
  return KeyInController() || (!held_keys_.empty() && BiosBufferRoom(memory_) >= 2);
}

uint64_t Machine::FullWindowVersion() const {
  const FullWindowPicture* full = console_ ? console_->FullWindow() : nullptr;
  return full != nullptr ? full->version : 0;
}

bool Machine::PictureChanged() {
  return FullWindowVersion() != presented_full_window_ || video_.Cursor().word != presented_cursor_ || video_.CursorShape() != presented_shape_ ||
         video_.ModeControl() != presented_mode_ || video_.Border() != presented_border_ ||
         video_extras_.Version() != presented_extras_version_ || !scrolled_off_.empty() || scrolled_off_erased_ || std::memcmp(VideoMemory(), presented_.data(), kScreenBytes) != 0;
}

void Machine::Present() {
  uint64_t now = ClockNow();
  last_present_ns_ = now;
  const uint8_t* cells = VideoMemory();
  uint16_t cursor = video_.Cursor().word;
  uint16_t shape = video_.CursorShape();
  uint8_t mode = video_.ModeControl();
  uint8_t border = video_.Border();
  if (!PictureChanged()) return;
  std::memcpy(presented_.data(), cells, kScreenBytes);
  last_screen_change_ns_ = now;
  presented_cursor_ = cursor;
  presented_shape_ = shape;
  presented_mode_ = mode;
  presented_border_ = border;
  presented_full_window_ = FullWindowVersion();
  presented_extras_version_ = video_extras_.Version();
  Frame f;
  f.full_window = console_->FullWindow();
  f.cells = presented_.data();
  if (video_extras_.Resolve(presented_.data(), presented_extras_.data())) f.extras = presented_extras_.data();
  f.cursor = ScreenPos(cursor);
  f.cursor_shape = shape;
  f.border = border;
  f.display_enabled = video_.DisplayEnabled();
  f.blink_enabled = video_.BlinkEnabled();
  f.adapter = video_.Kind();
  const size_t kept = std::min(scrolled_off_.size(), kMaxScrolledRows * kRowBytes);
  f.scrolled_rows = scrolled_off_.data() + (scrolled_off_.size() - kept);
  f.scrolled_count = static_cast<int>(kept / kRowBytes);
  if (!scrolled_extras_.empty()) f.scrolled_extras = scrolled_extras_.data() + (scrolled_extras_.size() - kept / 2);
  f.scrollback_erased = scrolled_off_erased_;
  host_.Present(f);
  scrolled_off_.clear();
  scrolled_extras_.clear();
  scrolled_off_erased_ = false;
}

void Machine::KeepPictureAtEnd(bool keep) {
  if (keep) Present();
  host_.KeepPictureAtEnd(keep);
}

void Machine::ScrollPage(int top, int bottom, int left, int right, int up, int leftward, Attribute fill) {
  bool whole_screen = top == 0 && bottom >= kScreenRows && left == 0 && right >= kScreenCols;
  if (whole_screen && up > 0 && up < kScreenRows && leftward == 0) KeepScrolledOff(VideoMemory(), up);
  ScrollCells(VideoMemory(), CellRect{top, bottom, left, right}, up, leftward, fill);
  video_extras_.Scroll(CellRect{top, bottom, left, right}, up, leftward);
}

void Machine::EraseScrolledOff() {
  scrolled_off_.clear();
  scrolled_extras_.clear();
  scrolled_off_erased_ = true;
}

void Machine::KeepScrolledOff(const uint8_t* rows, int count) {
  const size_t extras_before = scrolled_off_.size() / 2;
  scrolled_off_.insert(scrolled_off_.end(), rows, rows + count * kRowBytes);
  if (video_extras_.Any() || !scrolled_extras_.empty()) {
    scrolled_extras_.resize(scrolled_off_.size() / 2, 0);  // the rows before had none
    video_extras_.Resolve(rows, scrolled_extras_.data() + extras_before, 0, count);
  }
  // Trimmed only once twice the rows wait, so a flood of output costs no copy per row.
  if (scrolled_off_.size() > 2 * kMaxScrolledRows * kRowBytes) {
    scrolled_off_.erase(scrolled_off_.begin(), scrolled_off_.end() - kMaxScrolledRows * kRowBytes);
    if (!scrolled_extras_.empty()) {
      scrolled_extras_.erase(scrolled_extras_.begin(), scrolled_extras_.end() - kMaxScrolledRows * kScreenCols);
    }
  }
}

int RunProgram(Machine& m, const std::function<void(Machine&)>& main) {
  int code = 0;
  try {
    main(m);
  } catch (const ProgramTerminated& t) {
    code = t.exit_code;
  }
  m.files().CloseAll();  // DOS closes the handles of a program that ends
  m.Present();
  return code;
}

}  // namespace qel
