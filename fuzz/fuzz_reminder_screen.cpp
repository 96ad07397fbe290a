// The reminder screen over any reminder bytes and any keys: it must never crash or hang, must
// change nothing in the settings outside the reminders, the save state (its flags and the
// menu's picture of it) and the chimes' record, and must give the screen back as it found it
// when it closes.
//
// Input: up to 40 key bytes (each picks a key from the table below; a byte 0FFh ends them),
// then the reminder bytes (missing bytes are zero). A shell at its prompt opens the screen
// with F7, types the keys while the screen is up, then closes it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/dos_kernel.h"
#include "platform/machine.h"
#include "state/settings_image.h"
#include "tests/shell/shell_fixture.h"

namespace {

using namespace qel;

constexpr size_t kMaxKeys = 40;
constexpr uint8_t kKeysEnd = 0xFF;
// The keys the screen answers, and a few it must ignore. Not F6: a save is the save's own
// business, and not Alt-R, which prints at the prompt.
constexpr uint16_t kKeys[] = {
    0x4B00, 0x4D00, 0x4800, 0x5000, 0x4700, 0x4F00, 0x4900, 0x5100, 0x1C0D,
    0x011B, 0x3B00, 0x0E08, 0x1E61, 0x3920, 0x0837, 0x2E00, 0x4400,
};
constexpr uint16_t kF7 = 0x4100, kUp = 0x4800, kEsc = 0x011B;
constexpr int kClosingTries = 4;
constexpr uint64_t kChimeNs = 20'000'000'000;  // longer than the hour's chime

void Fail(const char* what, const std::string& screen) {
  std::fprintf(stderr, "%s\n%s", what, screen.c_str());
  std::abort();
}

// All but the unanswered mark's row and the clock's (a field may set the time of day).
std::string Rows(shelltest::ShellRun& s) {
  std::string text;
  for (int row = 1; row < kClockRow; ++row) text += s.Row(row) + "\n";
  return text;
}

}  // namespace

std::string& shell_directory() {
  static std::string path;
  return path;
}

// One shell for the whole run, started once (a start costs far more than an input): at its
// prompt between inputs, with what an input may leave behind put back first — the settings
// image, the reminder screen's state, the day's alarm list (an alarm one input's table left
// due must not meet the next input's keys) and the time of day (hours of inputs must not
// reach a chime or midnight).
struct Shell {
  shelltest::ShellRun run;
  SettingsImage image;
  ReminderState reminders;
  AlarmList alarms;
  Shell() {
    run.ToPrompt();
    image = run.data().Image;
    reminders = run.data().Reminders;
    alarms = run.data().Background.DayAlarmList;
  }
  shelltest::ShellRun& Fresh() {
    DataBlock& d = run.data();
    d.Image = image;
    d.Reminders = reminders;
    d.Background.DayAlarmList = alarms;
    // The wall clock back, and the date and time fields' setting of DOS's clock undone.
    run.host().SetWallClock(shelltest::Shipped().wall_clock_ns);
    run.m().dos().SetTimeOffsetNs(0);
    run.host().notifications.clear();  // what the alarms and chimes left on record
    run.host().ClearTones();
    return run;
  }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Lives to the end of the process; its directory goes then.
  static Shell* shell = [] {
    auto* created = new Shell;
    shell_directory() = created->run.dir().path();  // made before the handler that reads it
    std::atexit([] { std::filesystem::remove_all(shell_directory()); });
    return created;
  }();
  shelltest::ShellRun* s = &shell->Fresh();
  size_t keys = 0;
  while (keys < size && keys < kMaxKeys && data[keys] != kKeysEnd) ++keys;
  const size_t table_at = keys < size && data[keys] == kKeysEnd ? keys + 1 : keys;

  SettingsImage& image = s->data().Image;
  ReminderBlock reminders{};
  std::memcpy(&reminders, data + table_at, std::min(size - table_at, sizeof reminders));
  image.ReminderData = reminders;
  const SettingsImage before = image;
  const std::string screen = Rows(*s);

  s->Keys({kF7});
  if (!s->data().Exec.ReminderScreenUp) Fail("F7 opened no screen:", Rows(*s));
  auto up = [&] { return s->data().Exec.ReminderScreenUp; };
  for (size_t k = 0; k < keys && up(); ++k) s->Keys({kKeys[data[k] % std::size(kKeys)]});
  // Up leaves every field and the message line; Esc leaves the loop, then the closing prompt.
  // A chime the present time's field set off (an hour set) plays first: time for it.
  for (int i = 0; i < kClosingTries && up(); ++i) {
    for (uint16_t key : {kUp, kEsc, kEsc}) {
      if (up()) s->Keys({key});
    }
    if (up()) s->run().Advance(kChimeNs);
  }
  if (up()) Fail("the screen does not close:", Rows(*s));

  SettingsImage after = s->data().Image;
  after.ReminderData = before.ReminderData;
  after.SaveFlags = before.SaveFlags;
  after.CurrentSlot = before.CurrentSlot;  // the function key's slot, set by F7 itself
  after.MenuImage = before.MenuImage;      // the menu's picture of the save state
  std::memcpy(after.ChimeDone, before.ChimeDone, sizeof after.ChimeDone);  // a field's clock chimes
  for (size_t i = 0; i < sizeof after; ++i) {
    if (reinterpret_cast<const uint8_t*>(&after)[i] != reinterpret_cast<const uint8_t*>(&before)[i]) {
      Fail(("settings byte " + std::to_string(i) + " changed; the screen:").c_str(), Rows(*s));
    }
  }
  if (Rows(*s) != screen) Fail("the screen was not given back:", Rows(*s) + "--- it was:\n" + screen);
  return 0;
}
