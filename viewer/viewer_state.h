// What readqel keeps while it runs: its mode, rates and delay, the header flag, the screen
// attribute of the text, and the services it holds (console facts, delay tables, the page
// engine).
#pragma once
#include <cstdint>

#include "console/console.h"
#include "platform/scan_codes.h"
#include "platform/types.h"
#include "viewer/delay_tables.h"

namespace qel {

class Machine;
class PageEngine;

inline constexpr uint16_t kKeyHome = KeyWordOf(scan::kHome);
inline constexpr uint16_t kKeyEnd = KeyWordOf(scan::kEnd);
inline constexpr uint16_t kKeyPgUp = KeyWordOf(scan::kPgUp);
inline constexpr uint16_t kKeyDown = KeyWordOf(scan::kDown);
inline constexpr uint16_t kKeyPgDn = KeyWordOf(scan::kPgDn);
inline constexpr uint16_t kKeyGreyPlus = KeyWordOf(scan::kKeypadPlus, '+');   // the large "+" beside the number pad
inline constexpr uint16_t kKeyGreyMinus = KeyWordOf(scan::kKeypadMinus, '-');  // the large "-"

inline constexpr uint8_t kPageMoveCount = 24;
inline constexpr uint8_t kLineMoveCount = 1;
inline constexpr uint16_t kStartDelayCount = 4096;

enum class MovementDirection : uint8_t { kForward, kBackward };

struct ViewerState {
  bool Auto = false;
  MovementDirection Direction = MovementDirection::kForward;
  // Down (5000h) selects auto-scroll and its rate; any other key auto-page.
  KeyWord LastMovementKey{kKeyDown};
  uint8_t MovementCount = kLineMoveCount;
  int PageRate = 0;
  int ScrollRate = 0;
  uint16_t DelayCount = kStartDelayCount;
  bool HeaderDue = false;
  Attribute NormalAttribute = 0x07;

  bool ScrollMode() const { return LastMovementKey.word == kKeyDown; }
  int CurrentRate() const { return ScrollMode() ? ScrollRate : PageRate; }
};

struct Viewer {
  explicit Viewer(Machine& machine) : m(machine) {}
  Machine& m;
  ConsoleState console;
  ViewerState state;
  DelayTables tables;
  PageEngine* engine = nullptr;

  const DelayTable& CurrentTable() const {
    return state.ScrollMode() ? tables.ScrollDelayTable : tables.PageDelayTable;
  }
};

}  // namespace qel
