// The real back-end and the start of every program on it.
#include "host/real_host.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/child_terminal.h"
#include "host/posix_files.h"
#include "host/host_clock.h"
#include "host/key_decoder.h"
#include "host/notification.h"
#include "host/pty_child.h"
#include "host/pty_interpreter.h"
#include "host/speaker_alsa.h"
#include "host/terminal_display.h"
#include "host/terminal_session.h"
#include "host/text_listing.h"
#include "platform/dos_file_system.h"
#include "platform/dos_kernel.h"
#include "platform/machine.h"

extern char** environ;

namespace qel {
namespace {

// A lone ESC is the Esc key when nothing follows it within this time.
constexpr uint64_t kEscapeTimeoutNs = 25'000'000;
constexpr size_t kInputChunk = 4096;
constexpr uint64_t kQueryAnswerWaitNs = 100'000'000;
// How long the start waits to learn where the terminal's cursor is. A local terminal answers
// in a millisecond or two; one that never answers (a pipe-like pty, a logging harness) must
// not hold up every start for long. Over a link slower than this the program starts at the
// top of the terminal instead of at its cursor, and the late answer is dropped.
constexpr int kCursorAnswerWaitMs = 100;

uint64_t Monotonic() { return HostMonotonicNs(); }

class RealHost : public Host {
 public:
  RealHost()
      : display_(session_.OutputFd()),
        speaker_([this] { Bell(); }, Monotonic),
        notify_(NotificationsWanted(std::getenv("QEL_NOTIFY"))),
        notifying_terminal_(NotifyingTerminalOf(std::getenv("TERM"), std::getenv("KITTY_WINDOW_ID"))) {
    int cols, rows;
    session_.Size(&cols, &rows);
    display_.Resize(cols, rows);
    if (session_.IsTerminal()) {
      display_.SetPalette(PaletteFromEnvironment(std::getenv("COLORTERM"), std::getenv("QEL_PALETTE")));
      const char* term = std::getenv("TERM");
      display_.SetExtrasShown(TerminalExtras(term != nullptr ? term : ""));
    }
    // The program starts where the terminal's cursor is, and leaves the rest alone.
    int row = 0, col = 0;
    std::vector<uint8_t> typed;
    cursor_answered_ = session_.QueryCursor(&row, &col, &typed, kCursorAnswerWaitMs);
    display_.SetTerminalCursorStyle(session_.TerminalCursorStyle());
    if (cursor_answered_ && cols >= TerminalDisplay::kMinCols && rows >= TerminalDisplay::kMinRows) {
      start_cursor_ = ScreenPos(display_.StartAt(row), std::min(col, kScreenCols - 1));
    }
    decoder_.Feed(typed.data(), typed.size(), pending_);
    // The kitty keyboard protocol is asked for without waiting for the answer, so nothing
    // holds up the first picture; it is switched on when the terminal offers it.
    session_.QueryKittyKeyboard(decoder_);
    if (!cursor_answered_) decoder_.AwaitLateCursorAnswer();
  }

  ~RealHost() override {
    speaker_.SetTone(0, Monotonic());
    if (TerminalSession::EndingSignal() == 0) DrainQueryAnswer();
    if (!kept_cells_.empty()) {
      display_.Present(kept_frame_);
      display_.ParkCursorAtExit(kept_frame_.cursor, true);  // below the program's own prompt
    } else if (!last_cells_.empty()) {
      display_.ParkCursorAtExit(last_frame_.cursor);
    }
    session_.Restore();
  }

  // Where the PC's cursor starts (unset when the terminal did not say where its cursor is).
  std::optional<ScreenPos> StartCursor() const { return start_cursor_; }

  uint64_t NowNs() override { return Monotonic(); }

  int64_t LocalWallNs() override { return HostLocalWallNs(); }

  void Wait(uint64_t deadline_ns, WaitKind, std::span<const int> fds) override {
    if (!pending_.empty()) return;
    uint64_t now = Monotonic();
    if (deadline_ns <= now) {
      ReadInput();
      return;
    }
    uint64_t wait_ns = deadline_ns - now;
    if (escape_since_ns_ != 0) {
      uint64_t flush_at = escape_since_ns_ + kEscapeTimeoutNs;
      wait_ns = std::min(wait_ns, flush_at > now ? flush_at - now : 0);
    }
    int timeout_ms = wait_ns >= uint64_t{INT_MAX} * 1'000'000 ? -1 : static_cast<int>((wait_ns + 999'999) / 1'000'000);
    std::vector<pollfd> p;
    p.push_back({session_.InputFd(), static_cast<short>(session_.InputEnded() ? 0 : POLLIN), 0});
    p.push_back({session_.ResizeFd(), POLLIN, 0});
    for (int fd : fds) p.push_back({fd, POLLIN, 0});
    int n = poll(p.data(), p.size(), timeout_ms);
    if (n < 0 && errno != EINTR) return;
    if (p[1].revents & POLLIN) Resized();
    ReadInput();
  }

  void TakeKeys(std::vector<KeyInput>& out) override {
    ReadInput();
    out.insert(out.end(), pending_.begin(), pending_.end());
    pending_.clear();
  }

  void Present(const Frame& frame) override {
    last_cells_.assign(frame.cells, frame.cells + kScreenBytes);
    last_frame_ = frame;
    last_frame_.cells = last_cells_.data();
    if (frame.extras != nullptr) {
      last_extras_.assign(frame.extras, frame.extras + kScreenCells);
      last_frame_.extras = last_extras_.data();
    }
    // A full-screen child's picture is kept too, to be drawn again after a resize.
    if (const FullWindowPicture* full = frame.full_window) {
      last_full_ = *full;
      const size_t cells = static_cast<size_t>(full->size.cols) * full->size.rows;
      last_full_cells_.assign(full->cells, full->cells + CellBytes(cells));
      last_full_.cells = last_full_cells_.data();
      if (full->extras != nullptr) {
        last_full_extras_.assign(full->extras, full->extras + cells);
        last_full_.extras = last_full_extras_.data();
      }
      last_frame_.full_window = &last_full_;
    }
    display_.Present(last_frame_);
    last_frame_.scrolled_rows = nullptr;  // the machine's, gone after this call
    last_frame_.scrolled_extras = nullptr;
    last_frame_.scrolled_count = 0;
    if (display_.CursorStyleChanged()) session_.RestoreCursorStyleAtEnd();
  }

  int ShownRows() const override { return display_.ShownRows(); }
  CellSize WindowSize() const override { return display_.Size(); }

  void KeepPictureAtEnd(bool keep) override {
    kept_cells_.clear();
    if (!keep || last_cells_.empty()) return;
    kept_cells_ = last_cells_;
    kept_frame_ = last_frame_;
    kept_frame_.cells = kept_cells_.data();
    if (last_frame_.extras != nullptr) {
      kept_extras_ = last_extras_;
      kept_frame_.extras = kept_extras_.data();
    }
  }

  void SetTone(uint32_t hz, uint64_t at_ns) override { speaker_.SetTone(hz, at_ns); }

  void Notify(std::string_view text) override {
    if (!notify_ || !session_.IsTerminal()) return;
    const std::string sequences = NotificationSequences(text, notifying_terminal_);
    size_t done = 0;
    while (done < sequences.size()) {
      ssize_t n = write(session_.OutputFd(), sequences.data() + done, sequences.size() - done);
      if (n <= 0 && errno != EINTR) return;
      if (n > 0) done += static_cast<size_t>(n);
    }
  }

  HostFiles& Files() override { return files_; }
  PosixFiles files_;
  std::unique_ptr<HostChild> StartChild(const ChildSpec& spec, int* dos_error) override {
    return StartPtyChild(spec, dos_error);
  }

  std::unique_ptr<HostInterpreter> StartInterpreter(const ChildSpec& spec, bool startup_file,
                                                    InterpreterFailure* failure, int* dos_error) override {
    return StartPtyInterpreter(spec, startup_file, failure, dos_error);
  }

  // Decoded apart from the terminal's own input, which may be in the middle of a sequence.
  void DecodeTypeAhead(std::string_view bytes, std::vector<KeyInput>& out) override {
    KeyDecoder decoder;
    decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
    decoder.FlushEscape(out);
  }

 private:
  // The terminal's answer to the keyboard query must not reach the shell after the program:
  // a program that ends at once waits for it here (briefly; a terminal that never answers
  // costs this wait once). One that left the cursor query at the start unanswered is taken
  // for one that answers no query, and not waited for again.
  void DrainQueryAnswer() {
    if (!session_.IsTerminal() || session_.InputEnded() || !cursor_answered_) return;
    uint64_t give_up = Monotonic() + kQueryAnswerWaitNs;
    std::vector<KeyInput> dropped;
    while (!decoder_.DeviceAttributesSeen() && Monotonic() < give_up) {
      pollfd p{session_.InputFd(), POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      uint8_t buf[kInputChunk];
      size_t got = session_.Read(buf, sizeof buf);
      if (got == 0) break;
      decoder_.Feed(buf, got, dropped);
    }
  }

  void Bell() {
    static const char kBel = '\a';
    [[maybe_unused]] ssize_t n = write(session_.OutputFd(), &kBel, 1);
  }

  // A terminal that changed size may have moved its rows: where its cursor went, against
  // where the last picture left it, says by how much (asked only of a terminal that answered
  // at the start; one that answers too late has its answer dropped, as at the start).
  void Resized() {
    if (!session_.TakeResize()) return;
    int cols, rows;
    session_.Size(&cols, &rows);
    int moved = 0;
    if (const int before = display_.TerminalCursorRow(); before >= 0 && cursor_answered_) {
      int row = 0, col = 0;
      std::vector<uint8_t> typed;
      if (session_.QueryCursorPosition(&row, &col, &typed, kCursorAnswerWaitMs)) {
        moved = row - before;
      } else {
        decoder_.AwaitLateCursorAnswer();
        session_.QueryKittyKeyboard(decoder_);  // its device attributes end the wait
      }
      decoder_.Feed(typed.data(), typed.size(), pending_);
    }
    display_.Resize(cols, rows, moved);
    if (!last_cells_.empty()) display_.Present(last_frame_);
  }

  // A stop signal: the terminal goes back as at the end (the cursor under the picture), and
  // on continuing it is taken again and the whole picture drawn anew.
  void StopAndContinue(bool stopped_here) {
    if (stopped_here) {
      if (!last_cells_.empty()) display_.ParkCursorAtExit(last_frame_.cursor);
      session_.Suspend();
    } else {
      session_.Resume();
    }
    int cols, rows;
    session_.Size(&cols, &rows);
    display_.Resize(cols, rows);
    display_.Invalidate();
    if (!last_cells_.empty()) display_.Present(last_frame_);
  }

  // Reads what the terminal has sent and decodes it.
  void ReadInput() {
    // The terminal has gone, or a signal ends the program: it ends here, and what it leaves
    // (a child and its files) is cleaned up on the way out.
    if (session_.InputEnded() || TerminalSession::EndingSignal() != 0) {
      throw ProgramTerminated{.exit_code = 0, .from_outside = true};
    }
    if (session_.TakeStopRequest()) {
      StopAndContinue(true);
    } else if (session_.TakeContinued()) {
      StopAndContinue(false);
    }
    pollfd p{session_.InputFd(), POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP))) {
      uint8_t buf[kInputChunk];
      size_t got;
      while ((got = session_.Read(buf, sizeof buf)) > 0) decoder_.Feed(buf, got, pending_);
      session_.ActivateKittyIfOffered(decoder_);
    }
    uint64_t now = Monotonic();
    if (decoder_.EscapePending()) {
      if (escape_since_ns_ == 0) escape_since_ns_ = now;
      if (now - escape_since_ns_ >= kEscapeTimeoutNs) {
        decoder_.FlushEscape(pending_);
        escape_since_ns_ = 0;
      }
    } else {
      escape_since_ns_ = 0;
    }
  }

  TerminalSession session_;
  TerminalDisplay display_;
  KeyDecoder decoder_;
  SpeakerAlsa speaker_;
  bool notify_;  // QEL_NOTIFY=0 switches the alarm's desktop notice off
  NotifyingTerminal notifying_terminal_;
  std::vector<KeyInput> pending_;
  uint64_t escape_since_ns_ = 0;
  std::vector<uint8_t> last_cells_;
  Frame last_frame_;
  FullWindowPicture last_full_;
  std::vector<uint8_t> last_full_cells_;
  std::vector<uint8_t> last_extras_, last_full_extras_;
  std::vector<uint8_t> kept_cells_;  // the picture the terminal keeps at the end (empty: the last)
  std::vector<uint8_t> kept_extras_;
  Frame kept_frame_;
  std::optional<ScreenPos> start_cursor_;
  bool cursor_answered_ = false;  // the terminal said where its cursor was at the start
};

std::optional<AdapterKind> ParseDisplay(const char* value) {
  if (value == nullptr || *value == 0) return AdapterKind::kEgaColor;
  std::string v(value);
  std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::tolower(c); });
  if (v == "ega") return AdapterKind::kEgaColor;
  if (v == "cga") return AdapterKind::kCga;
  if (v == "mda") return AdapterKind::kMda;
  if (v == "egamono") return AdapterKind::kEgaMono;
  return std::nullopt;
}

// "D=/mnt/data;E=/media/usb": a drive letter, "=", an existing host directory.
bool ParseDrives(const char* value, std::vector<DriveMapping>& out, std::string& error) {
  if (value == nullptr) return true;
  std::string list(value);
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(item[0])));
    if (item.size() < 3 || item[1] != '=' || letter < 'A' || letter > 'Z') {
      error = "QEL_DRIVES: \"" + item + "\" is not of the form D=/host/directory";
      return false;
    }
    std::string dir = item.substr(2);
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
      error = "QEL_DRIVES: " + std::string(1, letter) + ": names \"" + dir + "\", which is not a directory";
      return false;
    }
    out.push_back({letter, std::filesystem::canonical(dir, ec).string()});
  }
  return true;
}

}  // namespace

int RunOnRealHost(int argc, char** argv, const std::function<void(Machine&)>& program, ScreenOutput output) {
  MachineConfig config;
  std::optional<AdapterKind> adapter = ParseDisplay(std::getenv("QEL_DISPLAY"));
  if (!adapter) {
    std::fprintf(stderr, "%s: QEL_DISPLAY must be ega, cga, mda or egamono\n", argv[0]);
    return 2;
  }
  config.adapter = *adapter;
  const char* ansi = std::getenv("QEL_ANSI");
  config.ansi_driver = !(ansi && std::strcmp(ansi, "0") == 0);
  config.child_terminal_type = ChildTerminalType(std::getenv("TERM"));
  std::string error;
  if (!ParseDrives(std::getenv("QEL_DRIVES"), config.drives, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
    return 2;
  }
  std::error_code ec;
  config.program_host_path = std::filesystem::canonical("/proc/self/exe", ec).string();
  // DOS passes a program at most 126 characters of command line: a longer one (the names a
  // pattern matched, expanded by the user's shell) is refused before anything runs, never cut.
  constexpr size_t kMaxCommandTail = 126;
  size_t tail_length = 0;
  for (int i = 1; i < argc; ++i) {
    config.arguments.push_back(argv[i]);
    tail_length += 1 + config.arguments.back().size();
  }
  if (tail_length > kMaxCommandTail) {
    std::fprintf(stderr,
                 "%s: the arguments are longer than the %zu characters DOS gives a program; name fewer "
                 "files, or quote the pattern ('*.*') so that the program searches for the files itself\n",
                 argv[0], kMaxCommandTail);
    return 2;
  }
  std::vector<std::string> host_environment;
  for (char** e = environ; *e; ++e) host_environment.push_back(*e);
  // What cannot fit DOS's environment block is said before the program starts, never dropped
  // silently (the room behind the strings is kept for the program's path in its DOS form,
  // never longer than its host path or a DOS path).
  constexpr size_t kDosPathChars = 128;
  std::vector<std::string> dropped;
  config.environment = FitEnvironment(host_environment, std::max(kDosPathChars, config.program_host_path.size()), &dropped);
  if (!dropped.empty()) {
    std::string names;
    for (const std::string& name : dropped) names += (names.empty() ? "" : ", ") + name;
    std::fprintf(stderr, "%s: the environment is larger than DOS's 32 KB; not passed on: %s\n", argv[0], names.c_str());
  }
  config.host_directory = std::filesystem::current_path(ec).string();
  if (config.host_directory.empty()) {
    // Started in a directory that has been removed: it is still the one the user is in (the
    // first command then runs in its nearest existing ancestor, with a note), never "/".
    std::string cwd = std::filesystem::read_symlink("/proc/self/cwd", ec).string();
    constexpr std::string_view kRemoved = " (deleted)";
    if (cwd.ends_with(kRemoved)) cwd.resize(cwd.size() - kRemoved.size());
    const char* pwd = std::getenv("PWD");
    config.host_directory = !cwd.empty() && cwd[0] == '/' ? cwd : pwd && pwd[0] == '/' ? pwd : "";
  }

  if (output == ScreenOutput::kTextLines) return RunWithTextListing(std::move(config), program);
  int code;
  {
    RealHost host;
    config.start_cursor = host.StartCursor();
    Machine m(host, std::move(config));
    if (!m.files().StartRefusal().empty()) {
      std::fprintf(stderr, "%s: %s\r\n", argv[0], m.files().StartRefusal().c_str());  // raw mode
      return 1;
    }
    code = RunProgram(m, program);
  }
  TerminalSession::EndAsTheSignalSays();
  return code;
}

}  // namespace qel
