/*
 * Lets a test thread steer a program that runs against virtual time. The two meet under one mutex:
 * the program blocks in Wait, while the test feeds keys, grants time and reads back copies of what
 * was presented. Grants, releases and the shutdown raise a wake generation, and a program out of
 * granted time notes the generation it stopped at, which tells the test whether it is idle now or
 * has yet to notice its last wake. A test therefore feeds first, then steps with RunUntilIdle or
 * Advance, then looks at the screen.
 */
#include "tests/testkit/scripted_host.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "platform/cp437.h"
#include "host/key_decoder.h"
#include "host/pty_child.h"
#include "host/pty_interpreter.h"
#include "platform/bios_keyboard.h"
#include "tests/testkit/fault_hooks.h"

namespace qel::testkit {
namespace {

// Measures how long a poll on real descriptors took; being steady, it is not disturbed when the
// system's date is set.
uint64_t RealNowNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Which key stroke gives a key word: found by running the BIOS translation backwards over
// every key and the four shift states (Num Lock on, as the machine starts).
const std::map<uint16_t, KeyInput>& StrokeTable() {
  static const std::map<uint16_t, KeyInput> table = [] {
    std::map<uint16_t, KeyInput> t;
    constexpr uint8_t kNumLock = 0x20;
    const uint8_t mods[] = {0, kModLeftShift, kModCtrl, kModAlt};
    // The order of the loops settles which stroke stands for a word that several give: extended
    // keys come first, then no shift before left Shift, Ctrl and Alt, then the lower scan code.
    for (bool extended : {true, false}) {
      for (uint8_t m : mods) {
        for (int scan = 1; scan <= 0x58; ++scan) {
          KeyWord w = TranslateScanCode(static_cast<uint8_t>(scan), extended,
                                        static_cast<uint8_t>(m | kNumLock));
          if (w.word == 0 || t.count(w.word)) continue;
          KeyInput k;
          k.kind = KeyInput::Kind::kStroke;
          k.scan = static_cast<uint8_t>(scan);
          k.extended = extended;
          k.mods = m;
          t[w.word] = k;
        }
      }
    }
    return t;
  }();
  return table;
}

}  // namespace

// Wrapped in a type of its own so that the header needs no key decoder, just a pointer to this.
struct ScriptedHost::Decoder {
  KeyDecoder decoder;
};

ScriptedHost::ScriptedHost() : decoder_(std::make_unique<Decoder>()) {
  // Never blocking: a test that feeds many keys while no child runs fills it, and a full pipe
  // wakes a waiting poll just as well.
  if (pipe2(wake_pipe_, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe");
}

ScriptedHost::~ScriptedHost() {
  close(wake_pipe_[0]);
  close(wake_pipe_[1]);
}

void ScriptedHost::FeedInput(const KeyInput& key) { FeedInputs({&key, 1}); }

void ScriptedHost::FeedInputs(std::span<const KeyInput> keys) {
  std::lock_guard lk(mu_);
  keys_.insert(keys_.end(), keys.begin(), keys.end());
  // A key may be noticed only by the poll after the one that took it in: the program gets a
  // few passes of time to do so before it counts as waiting again.
  limit_ns_ = std::max(limit_ns_, clock_ns_ + kKeyGraceNs);
  // A stepped program waiting for input takes the key at the test's next step (Advance or
  // RunUntilIdle), not at once: woken here it would run on while the test reads the clock
  // for that step's grant, and how far it had got would depend on the threads' timing (on
  // the machine's load). A pumping wait (a child runs in real time) is woken at once.
  if (!stepping_) {
    ++wake_generation_;
    cv_.notify_all();
  }
  // Written while stepping too: a wait that sits in poll cannot hear the condition variable. The
  // result may be ignored, since a full pipe is readable anyway.
  [[maybe_unused]] ssize_t n = write(wake_pipe_[1], "k", 1);
}

namespace {

// A stroke is preferred. Without one, a word with an empty high byte becomes a bare character, as
// 0x00E9 becomes character 0xE9; anything else throws, so a test with an impossible key fails
// where it feeds it.
KeyInput KeyInputOf(uint16_t key_word) {
  const auto& table = StrokeTable();
  auto it = table.find(key_word);
  if (it != table.end()) return it->second;
  if ((key_word >> 8) == 0 && (key_word & 0xFF) != 0) {
    KeyInput k;
    k.kind = KeyInput::Kind::kChar;
    k.ch = static_cast<uint8_t>(key_word);
    return k;
  }
  throw std::invalid_argument("no key gives this key word");
}

}  // namespace

void ScriptedHost::FeedKeyWord(uint16_t key_word) { FeedInput(KeyInputOf(key_word)); }

// All at once, so that the program finds every one of them waiting at its next look.
void ScriptedHost::FeedKeys(std::initializer_list<uint16_t> key_words) {
  // Every word is turned into a key before the first is queued, so a word that no key gives throws
  // with nothing fed.
  std::vector<KeyInput> keys;
  for (uint16_t w : key_words) keys.push_back(KeyInputOf(w));
  FeedInputs(keys);
}

// Looks for an unextended stroke, plain or with left Shift, whose word has the character in its
// low byte. The table is sorted by word and the high byte is the scan code, so "1" comes from the
// top row (0x0231) rather than the keypad (0x4F31). A character without a stroke is fed as a bare
// character. Keys go in one at a time, so a running program may take the first before the last is
// queued.
void ScriptedHost::FeedText(std::string_view text) {
  for (char c : text) {
    uint8_t ch = static_cast<uint8_t>(c);
    const auto& table = StrokeTable();
    uint16_t found = 0;
    for (const auto& [word, key] : table) {
      if ((word & 0xFF) == ch && !key.extended && (key.mods == 0 || key.mods == kModLeftShift)) {
        found = word;
        break;
      }
    }
    if (found) {
      FeedKeyWord(found);
    } else {
      FeedKeyWord(ch);
    }
  }
}

void ScriptedHost::FeedBytes(std::string_view bytes) {
  std::vector<KeyInput> out;
  decoder_->decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  // Flushed in the same call, so an Escape at the end of the bytes does not wait for a later call
  // to settle what it is.
  decoder_->decoder.FlushEscape(out);
  for (const KeyInput& k : out) FeedInput(k);
}

// Uses a decoder of its own, so these bytes do not mix with the state FeedBytes keeps. The keys go
// to the caller through `out` and not into the queue; the raw bytes are kept for the test to
// check.
void ScriptedHost::DecodeTypeAhead(std::string_view bytes, std::vector<KeyInput>& out) {
  KeyDecoder decoder;
  decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  decoder.FlushEscape(out);
  std::lock_guard lk(mu_);
  kept_type_ahead_ += bytes;
}

std::string ScriptedHost::KeptTypeAhead() {
  std::lock_guard lk(mu_);
  return kept_type_ahead_;
}

int ScriptedHost::InterpreterStarts() {
  std::lock_guard lk(mu_);
  return interpreter_starts_;
}

void ScriptedHost::SetWallClock(int64_t local_wall_ns) {
  std::lock_guard lk(mu_);
  // Kept as the distance from the virtual clock, so the wall clock moves along with it. Set to T
  // when the clock stands at 1 s, the base is T - 1 s, and at 3 s LocalWallNs gives T + 2 s.
  wall_base_ns_ = local_wall_ns - static_cast<int64_t>(clock_ns_);
}

uint64_t ScriptedHost::Clock() {
  std::lock_guard lk(mu_);
  return clock_ns_;
}

std::vector<ToneEvent> ScriptedHost::Tones() {
  std::lock_guard lk(mu_);
  return tones_;
}

void ScriptedHost::ClearTones() {
  std::lock_guard lk(mu_);
  tones_.clear();
}

size_t ScriptedHost::PresentCount() {
  std::lock_guard lk(mu_);
  return presents_;
}

uint64_t ScriptedHost::NowNs() {
  std::lock_guard lk(mu_);
  return clock_ns_;
}

int64_t ScriptedHost::LocalWallNs() {
  std::lock_guard lk(mu_);
  return wall_base_ns_ + static_cast<int64_t>(clock_ns_);
}

// Tries the cases in order: a queued key ends the wait at once; a wait on twins is cut to their
// next event; pacing and free-running timed waits jump the clock; real descriptors are polled in
// real time; an unstepped wait for a key blocks for a limited real time; a stepped wait jumps
// within its grant or goes idle. It may return before the deadline, so the caller has to look
// again at what it was waiting for.
void ScriptedHost::Wait(uint64_t deadline_ns, WaitKind kind, std::span<const int> fds) {
  std::unique_lock lk(mu_);
  if (!keys_.empty()) return;
  if (std::find(fds.begin(), fds.end(), children_.WaitFd()) != fds.end()) {
    // A wait on a twin child: its output, reading or end is input like a key, due at its
    // moment on the virtual clock.
    const uint64_t due = children_.NextEventNs();
    if (due <= clock_ns_) return;
    deadline_ns = std::min(deadline_ns, due);
    // From here on it is a plain timed wait. With the clock at 1.0 s, a deadline of 1.5 s and
    // output due at 1.2 s, it aims at 1.2 s and still obeys the test's grant.
    fds = {};
  }
  // Pacing passes the granted limit, as it is the program's own time and not a wait for input. An
  // endless wait (UINT64_MAX) is kept out of the free-running case, or the clock would jump to the
  // end of its range.
  if (kind == WaitKind::kPacing || (!stepping_ && fds.empty() && deadline_ns != UINT64_MAX)) {
    clock_ns_ = std::max(clock_ns_, deadline_ns);
    return;
  }
  if (!fds.empty()) {
    // A child runs in real time, so the clock follows the real one while the machine pumps.
    uint64_t room = deadline_ns > clock_ns_ ? deadline_ns - clock_ns_ : 0;
    // Rounded up, so that a rest below a millisecond does not become a poll of 0 ms that spins:
    // 2.5 ms gives 3. The clock starts at 1 s, so even an endless deadline leaves space for the
    // addition. The cap of 10 ms brings the caller back regularly.
    int timeout_ms = static_cast<int>(std::min<uint64_t>(10, (room + 999'999) / 1'000'000));
    // Let go during the poll, because FeedInputs needs the lock to queue the key that is to wake
    // it.
    lk.unlock();
    std::vector<pollfd> p;
    for (int fd : fds) p.push_back({fd, POLLIN, 0});
    p.push_back({wake_pipe_[0], POLLIN, 0});
    uint64_t start = RealNowNs();
    poll(p.data(), p.size(), timeout_ms);
    if (p.back().revents & POLLIN) {
      // Takes up to 64 wake bytes; if more are left, the next poll returns at once and takes
      // further ones.
      char drain[64];
      [[maybe_unused]] ssize_t n = read(wake_pipe_[0], drain, sizeof drain);
    }
    uint64_t elapsed = RealNowNs() - start;
    lk.lock();
    // Real time is added but stops at the deadline: from 1000 ms with a deadline of 1003 ms, a
    // poll that took 5 ms leaves 1003. With a deadline already past, the clock stays where it is.
    clock_ns_ = std::min(std::max(deadline_ns, clock_ns_), clock_ns_ + elapsed);
    return;
  }
  if (!stepping_) {
    // A test that calls the machine itself waits on its own thread: a wait for a key that no
    // time ends (a prompt, the critical-error handler's question) is one nobody will answer
    // unless another thread feeds keys. Give that a few seconds, then say what it waited for,
    // instead of hanging until the test's time limit.
    if (!cv_.wait_for(lk, std::chrono::milliseconds(kUnansweredKeyWaitMs),
                      [&] { return !keys_.empty() || shutting_down_; })) {
      std::fprintf(stderr,
                   "scripted host: the program waits for a key, and the test, calling the machine "
                   "itself, gives none (waited %d ms); a prompt or the critical-error handler's "
                   "question stands on the screen\n",
                   kUnansweredKeyWaitMs);
      std::abort();
    }
    if (shutting_down_) throw ProgramTerminated{255};
    return;
  }
  // Time the test has granted passes at once, without waking the test.
  if (deadline_ns <= limit_ns_) {
    clock_ns_ = std::max(clock_ns_, deadline_ns);
    return;
  }
  // The rest of the wait lies beyond the grant. With a limit of 1.005 s and a deadline of 1.02 s,
  // the clock stops at 1.005 s; if pacing has already carried it past the limit, it does not go
  // back.
  clock_ns_ = std::max(clock_ns_, limit_ns_);
  idle_ = true;
  // Noted before the test is notified, since WaitIdle compares it with the current generation.
  idle_generation_ = wake_generation_;
  cv_.notify_all();
  uint64_t generation = wake_generation_;
  // Waits for a change of the generation, so a chance wakeup or the notification of another event
  // does not let the program run on.
  cv_.wait(lk, [&] { return wake_generation_ != generation || shutting_down_; });
  idle_ = false;
  // Leaves the program by exception, because the destructor of ProgramRun joins this thread.
  if (shutting_down_) throw ProgramTerminated{.exit_code = 255, .from_outside = true};
}

// Empties the whole queue and appends to `out`; a key left behind would make the next Wait return
// at once without moving the clock.
void ScriptedHost::TakeKeys(std::vector<KeyInput>& out) {
  std::lock_guard lk(mu_);
  while (!keys_.empty()) {
    out.push_back(keys_.front());
    keys_.pop_front();
  }
}

namespace {

// The two mark bits index the letters directly. Trailing dots are cut, so cells with none,
// underline, none, none give ".u"; a row without marks finds no last letter, and npos + 1 = 0
// erases it all.
std::string ExtrasText(const uint8_t* extras, int n) {
  static constexpr char kLetters[] = {'.', 'u', 'i', 'U'};
  std::string text;
  for (int i = 0; i < n; ++i) text += kLetters[extras[i] & (kExtraUnderline | kExtraItalic)];
  return text.erase(text.find_last_not_of('.') + 1);
}

// The characters of row `row` of a picture `cols` cells wide ("" for no picture).
std::string RowChars(const std::vector<uint8_t>& cells, int row, int cols) {
  // Copies the character of each cell and leaves its attribute out. The row has to lie inside the
  // picture, as the cells are indexed directly.
  std::string text;
  for (int col = 0; col < cols && !cells.empty(); ++col) text += static_cast<char>(cells[CellOffset(row, col, cols)]);
  return text;
}

}  // namespace

// Copies all it keeps, so the test can read the picture after the frame's own arrays have changed
// or gone.
void ScriptedHost::Present(const Frame& frame) {
  std::lock_guard lk(mu_);
  ++presents_;
  presented_at_ns_ = clock_ns_;
  presented_.assign(frame.cells, frame.cells + kScreenBytes);
  if (frame.extras != nullptr) {
    presented_extras_.assign(frame.extras, frame.extras + kScreenCells);
  } else {
    // A frame without extras means no marks at all; zeros replace those of the picture before.
    presented_extras_.assign(kScreenCells, 0);
  }
  // Emptied for every frame, since empty cells are what says that there is no full-window picture.
  // The size is left as it was, which is why PresentedFullSize looks at the cells first.
  presented_full_.clear();
  presented_full_extras_.clear();
  if (const FullWindowPicture* full = frame.full_window) {
    presented_full_size_ = full->size;
    const size_t cells = static_cast<size_t>(full->size.cols) * full->size.rows;
    presented_full_.assign(full->cells, full->cells + CellBytes(cells));
    if (full->extras != nullptr) {
      presented_full_extras_.assign(full->extras, full->extras + cells);
    } else {
      presented_full_extras_.assign(cells, 0);
    }
  }
  // The erase comes before this frame's rows are counted: a frame that erases and scrolls 3 rows
  // leaves a count of 3.
  if (frame.scrollback_erased) {
    ++scrollback_erases_;
    scrolled_off_rows_ = 0;
    scrolled_off_extras_.clear();
  }
  scrolled_off_rows_ += frame.scrolled_count;
  for (int row = 0; frame.scrolled_extras != nullptr && row < frame.scrolled_count; ++row) {
    std::string text = ExtrasText(frame.scrolled_extras + row * kScreenCols, kScreenCols);
    if (!text.empty()) scrolled_off_extras_.push_back(text);
  }
}

std::string ScriptedHost::PresentedExtras(int row) {
  std::lock_guard lk(mu_);
  if (presented_extras_.empty() || row < 0 || row >= kScreenRows) return {};
  return ExtrasText(presented_extras_.data() + row * kScreenCols, kScreenCols);
}

std::string ScriptedHost::PresentedFullExtras(int row) {
  std::lock_guard lk(mu_);
  if (presented_full_extras_.empty() || row < 0 || row >= presented_full_size_.rows) return {};
  return ExtrasText(presented_full_extras_.data() + row * presented_full_size_.cols, presented_full_size_.cols);
}

std::vector<std::string> ScriptedHost::ScrolledOffExtras() {
  std::lock_guard lk(mu_);
  return scrolled_off_extras_;
}

std::string ScriptedHost::PresentedFullRow(int row) {
  std::lock_guard lk(mu_);
  if (row < 0 || row >= presented_full_size_.rows) return {};
  return RowChars(presented_full_, row, presented_full_size_.cols);
}

CellSize ScriptedHost::PresentedFullSize() {
  std::lock_guard lk(mu_);
  return presented_full_.empty() ? CellSize{0, 0} : presented_full_size_;
}

void ScriptedHost::KeepPictureAtEnd(bool keep) {
  std::lock_guard lk(mu_);
  kept_at_end_.clear();
  // A copy of the picture presented last; one presented later does not change it until the program
  // asks again.
  if (keep) kept_at_end_ = presented_;
}

std::string ScriptedHost::KeptRowAtEnd(int row) {
  std::lock_guard lk(mu_);
  // Trailing blanks are cut here, whereas PresentedRow gives the full width.
  std::string text = RowChars(kept_at_end_, row, kScreenCols);
  return text.erase(text.find_last_not_of(' ') + 1);
}

int ScriptedHost::ScrolledOffRows() {
  std::lock_guard lk(mu_);
  return scrolled_off_rows_;
}

int ScriptedHost::ScrollbackErases() {
  std::lock_guard lk(mu_);
  return scrollback_erases_;
}

uint64_t ScriptedHost::PresentedAt() {
  std::lock_guard lk(mu_);
  return presented_at_ns_;
}

std::string ScriptedHost::PresentedRow(int row) {
  std::lock_guard lk(mu_);
  return RowChars(presented_, row, kScreenCols);
}

void ScriptedHost::SetTone(uint32_t hz, uint64_t at_ns) {
  std::lock_guard lk(mu_);
  tones_.push_back({at_ns, hz});
}

std::unique_ptr<HostChild> ScriptedHost::StartChild(const ChildSpec& spec, int* dos_error) {
  if (real_children_) return StartPtyChild(spec, dos_error);
  return children_.StartChild(spec);
}

std::unique_ptr<HostInterpreter> ScriptedHost::StartInterpreter(const ChildSpec& spec, bool startup_file,
                                                                InterpreterFailure* failure, int* dos_error) {
  {
    // Held just for the count: the twins read the clock through NowNs, which takes the same lock.
    // Counting comes first, so a start that fails is counted too.
    std::lock_guard lk(mu_);
    ++interpreter_starts_;
  }
  if (real_children_) return StartPtyInterpreter(spec, startup_file, failure, dos_error);
  return children_.StartInterpreter(spec);
}

void ScriptedHost::Grant(uint64_t until_ns) {
  std::lock_guard lk(mu_);
  // The limit moves forward only, so a small grant cannot take back the time a fed key has added.
  limit_ns_ = std::max(limit_ns_, until_ns);
  ++wake_generation_;
  cv_.notify_all();
}

void ScriptedHost::Release() {
  std::lock_guard lk(mu_);
  // Grants no time by itself: the program runs on to the limit that stands, including the grace
  // FeedInputs added for its keys.
  ++wake_generation_;
  cv_.notify_all();
}

bool ScriptedHost::WaitIdle(int real_timeout_ms) {
  std::unique_lock lk(mu_);
  return cv_.wait_for(lk, std::chrono::milliseconds(real_timeout_ms), [&] {
    // Being idle is not enough. A program that went idle at generation 4 still has idle_ set just
    // after a grant made it 5, and would pass for settled before it ran. False means the real time
    // ran out.
    return finished_ || (idle_ && idle_generation_ == wake_generation_);
  });
}

void ScriptedHost::MarkFinished() {
  std::lock_guard lk(mu_);
  finished_ = true;
  cv_.notify_all();
}

bool ScriptedHost::Idle() {
  std::lock_guard lk(mu_);
  return idle_;
}

void ScriptedHost::SetStepping(bool on) {
  std::lock_guard lk(mu_);
  stepping_ = on;
}

void ScriptedHost::Shutdown() {
  std::lock_guard lk(mu_);
  // The flag stays set, so a program that is busy now is ended at its next wait beyond its grant.
  shutting_down_ = true;
  ++wake_generation_;
  cv_.notify_all();
}

ProgramRun::ProgramRun(ScriptedHost& host, Machine& machine, std::function<void(Machine&)> main)
    : host_(host), machine_(machine) {
  // Set before the thread starts; otherwise the program's first wait could run as a free one and
  // move the clock without a grant.
  host_.SetStepping(true);
  thread_ = std::thread([this, main = std::move(main)] {
    int code = RunProgram(machine_, main);
    // Stored before the atomic flag, so whoever sees Finished() also sees the final code. The host
    // is told last, as that is what wakes the test.
    exit_code_ = code;
    finished_ = true;
    host_.MarkFinished();
  });
  if (!host_.WaitIdle(kRealTimeoutMs)) throw std::runtime_error(NotSettled("started"));
}

std::string ProgramRun::NotSettled(const char* after) {
  return std::string("the program, ") + after + ", neither ended nor came to wait for input within " +
         std::to_string(kRealTimeoutMs / 1000) + " s of real time (virtual clock at " +
         std::to_string(host_.Clock() / 1'000'000) + " ms); its screen:\n" + ScreenText(machine_);
}

// The order matters: a program still waiting is sent off first, then joined, and stepping ends
// after that, so the thread waits by the stepped rules to its end.
ProgramRun::~ProgramRun() {
  if (!finished_) host_.Shutdown();
  thread_.join();
  host_.SetStepping(false);
}

void ProgramRun::RunUntilIdle() {
  host_.Release();
  if (!host_.WaitIdle(kRealTimeoutMs)) throw std::runtime_error(NotSettled("given its keys"));
}

void ProgramRun::Advance(uint64_t ns) {
  // Counted from the clock as it stands: at 2 s, 500 ms allow time up to 2.5 s. After a fed key, a
  // step of 1 ms still leaves the key's 5 ms, since Grant keeps the later limit.
  host_.Grant(host_.Clock() + ns);
  if (!host_.WaitIdle(kRealTimeoutMs)) {
    throw std::runtime_error(NotSettled(("granted " + std::to_string(ns / 1'000'000) + " ms more").c_str()));
  }
}

uint8_t CharAt(Machine& m, int row, int col) { return CellRef(m.VideoMemory() + CellOffset(row, col)).Char(); }
uint8_t AttrAt(Machine& m, int row, int col) { return CellRef(m.VideoMemory() + CellOffset(row, col)).Attr(); }

std::string RowCp437(Machine& m, int row) {
  std::string s;
  for (int c = 0; c < kScreenCols; ++c) s += static_cast<char>(CharAt(m, row, c));
  return s;
}

std::string ScreenRow(Machine& m, int row) {
  std::string s;
  for (int c = 0; c < kScreenCols; ++c) {
    // Written as one to three UTF-8 bytes, enough for any character below U+10000. Byte 0xC9 is
    // U+2554 and becomes E2 95 94.
    char32_t u = Cp437ToUnicode(CharAt(m, row, c));
    if (u < 0x80) {
      s += static_cast<char>(u);
    } else if (u < 0x800) {
      s += static_cast<char>(0xC0 | (u >> 6));
      s += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      s += static_cast<char>(0xE0 | (u >> 12));
      s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return s;
}

std::string ScreenText(Machine& m) {
  std::string out;
  for (int r = 0; r < kScreenRows; ++r) {
    std::string row = ScreenRow(m, r);
    // On a blank row nothing is found, and npos + 1 = 0 empties the line, which keeps its "\n".
    row.erase(row.find_last_not_of(' ') + 1);
    out += row + "\n";
  }
  return out;
}

TestMachine::TestMachine(MachineConfig config) {
  // The machine is built on the host, which is declared before it and so outlives it.
  machine = std::make_unique<Machine>(host, std::move(config));
  InstallFaultHooks(*machine, host.Faults());
}

TempDir::TempDir() {
  // An array and not a literal, because mkdtemp writes the name it chose over the X's.
  char tmpl[] = "/tmp/qel-test-XXXXXX";
  char* p = mkdtemp(tmpl);
  if (!p) throw std::runtime_error("mkdtemp");
  path_ = p;
}

TempDir::~TempDir() {
  // Takes the error instead of letting remove_all throw out of a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, std::string_view bytes) const {
  std::ofstream f(File(name), std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::Read(const std::string& name) const { return ReadPath(File(name)); }

std::string TempDir::ReadPath(const std::string& path) {
  // A file that cannot be opened reads as empty, just like an empty one; a test that cares has to
  // check that it exists.
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace qel::testkit
