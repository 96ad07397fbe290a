#include "viewer/key_loop.h"

#include <optional>

#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/pacing.h"
#include "viewer/page_engine.h"
#include "viewer/viewer_exit.h"
#include "viewer/viewer_screens.h"

namespace qel {
namespace {

constexpr uint32_t kDelayUnitTurns = 255;
constexpr uint8_t kLowerCaseBit = 0x20;

enum class Movement : uint8_t { kHome, kEnd, kPageUp, kLineDown, kPageDown };

// The movement keys: what each records before its movement. Home turns the direction
// forward; End keeps direction, count and last movement key as they were.
struct MovementKey {
  uint16_t key;
  bool recorded;  // becomes the last movement key
  uint8_t count;  // the movement count it sets (0: unchanged)
  std::optional<MovementDirection> direction;
  Movement movement;
};

constexpr MovementKey kMovementKeys[] = {
    {kKeyHome, false, 0, MovementDirection::kForward, Movement::kHome},
    {kKeyEnd, false, 0, std::nullopt, Movement::kEnd},
    {kKeyPgUp, true, kPageMoveCount, MovementDirection::kBackward, Movement::kPageUp},
    {kKeyDown, true, kLineMoveCount, MovementDirection::kForward, Movement::kLineDown},
    {kKeyPgDn, true, kPageMoveCount, MovementDirection::kForward, Movement::kPageDown},
};

const MovementKey* FindMovementKey(KeyWord key) {
  if (key.Char() != 0) return nullptr;
  for (const MovementKey& row : kMovementKeys) {
    if (KeyWord(row.key).Scan() == key.Scan()) return &row;
  }
  return nullptr;
}

KeyWord ReadKeyWord(Viewer& v) {
  KeyWord key = bios::ReadKey(v.m);
  v.state.HeaderDue = true;
  return key;
}

void Move(Viewer& v, Movement movement) {
  PageEngine& engine = *v.engine;
  engine.SetShownRows(v.m.host().ShownRows());
  bool fast = v.state.DelayCount < FastPageDelay;
  bool ok = false;
  switch (movement) {
    case Movement::kHome: ok = engine.MoveHome(); break;
    case Movement::kEnd: ok = engine.MoveEnd(); break;
    case Movement::kPageUp: ok = engine.PageUp(fast); break;
    case Movement::kLineDown: ok = engine.LineDown(); break;
    case Movement::kPageDown: ok = engine.PageDown(fast); break;
  }
  if (!ok) EndWithMessage(v, ReadErrorMessage());
}

// Before every movement: in auto mode the wait follows the current mode's rate.
void HeaderRefresh(Viewer& v) {
  if (v.state.Auto) v.state.DelayCount = v.CurrentTable().At(v.state.CurrentRate());
  DrawHeader(v);
}

void RunMovementKey(Viewer& v, const MovementKey& row) {
  if (row.recorded) v.state.LastMovementKey = KeyWord(row.key);
  if (row.count != 0) v.state.MovementCount = row.count;
  if (row.direction) v.state.Direction = *row.direction;
  HeaderRefresh(v);
  Move(v, row.movement);
}

void ToggleAuto(Viewer& v) {
  v.state.Auto = !v.state.Auto;
  if (v.state.Auto) v.state.DelayCount = v.CurrentTable().At(v.state.CurrentRate());
  DrawHeader(v);
}

// A key read by hand, or one of the keys auto mode hands on.
void HandleKey(Viewer& v, KeyWord key) {
  if (key.Char() != 0) {
    uint8_t folded = key.Char() | kLowerCaseBit;
    if (folded == 'a') ToggleAuto(v);
    if (folded == 'q') Quit(v);
    return;
  }
  if (const MovementKey* row = FindMovementKey(key)) return RunMovementKey(v, *row);
  v.state.LastMovementKey = key;  // moves nothing, and the header stays as it is
  v.state.HeaderDue = false;
}

void ChangeRate(Viewer& v, int step) {
  int& rate = v.state.ScrollMode() ? v.state.ScrollRate : v.state.PageRate;
  const DelayTable& table = v.CurrentTable();
  if (step > 0 && rate < table.highest) ++rate;
  if (step < 0 && rate > table.lowest) --rate;
  v.state.DelayCount = table.At(rate);
  DrawHeader(v);
}

void RepeatMovement(Viewer& v) {
  Movement movement = Movement::kPageUp;
  if (v.state.Direction == MovementDirection::kForward) {
    movement = v.state.MovementCount == kPageMoveCount ? Movement::kPageDown : Movement::kLineDown;
  }
  HeaderRefresh(v);
  Move(v, movement);
}

bool HandedOnInAuto(KeyWord key) {
  switch (key.Char()) {
    case 'a': case 'A': case 'q': case 'Q': return true;
    default: return FindMovementKey(key) != nullptr;
  }
}

void AutomaticStep(Viewer& v) {
  AutoDelay(v);
  std::optional<KeyWord> waiting = bios::PeekKey(v.m);
  if (!waiting) return RepeatMovement(v);
  KeyWord key = ReadKeyWord(v);
  if (key.word == kKeyGreyPlus) return ChangeRate(v, +1);
  if (key.word == kKeyGreyMinus) return ChangeRate(v, -1);
  if (HandedOnInAuto(key)) HandleKey(v, key);
  // any other key is swallowed
}

}  // namespace

void AutoDelay(Viewer& v) {
  for (uint16_t n = 0; n < v.state.DelayCount; ++n) {
    // The empty loop of one DelayUnit costs what a busy loop of 255 turns does; it is owed as
    // a wait that a key may end, so the layer sleeps it off on input.
    v.m.Charge(kDelayUnitTurns * pacing::kSpinIterationNs, WaitKind::kInput);
    if (bios::PeekKey(v.m)) return;
  }
}

void RunKeyLoop(Viewer& v) {
  for (;;) {
    if (v.state.Auto) {
      AutomaticStep(v);
    } else {
      HandleKey(v, ReadKeyWord(v));
    }
  }
}

}  // namespace qel
