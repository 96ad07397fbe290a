// The BIOS as a whole: installation, and the calls the programs make.
#include "platform/bios.h"

#include <algorithm>

#include "platform/bios_data_area.h"
#include "platform/bios_keyboard.h"
#include "platform/interrupts.h"
#include "platform/keyboard_feed.h"
#include "platform/machine.h"
#include "platform/pacing.h"

namespace qel {

void InstallBiosVideo(Machine& m);
void InstallBiosTime(Machine& m);
void InstallBiosDisk(Machine& m);

void InstallBios(Machine& m) {
  InstallBiosVideo(m);
  InstallBiosKeyboard(m);
  InstallBiosTime(m);
  InstallBiosDisk(m);
}

namespace bios {
namespace {

Regs Call(Machine& m, uint8_t vector, Regs r) {
  m.Int(vector, r);
  return r;
}

}  // namespace

void SetMode(Machine& m, uint8_t mode) {
  Regs r = Regs::Ah(video_fn::kSetMode);
  r.set_al(mode);
  Call(m, vec::kVideo, r);
}

void SetCursorShape(Machine& m, uint16_t shape) {
  Regs r = Regs::Ah(video_fn::kSetCursorShape);
  r.cx = shape;
  Call(m, vec::kVideo, r);
}

void SetCursor(Machine& m, ScreenPos pos) {
  Regs r = Regs::Ah(video_fn::kSetCursor);
  r.dx = pos.word;
  Call(m, vec::kVideo, r);
}

ScreenPos GetCursor(Machine& m, uint16_t* shape) {
  Regs r = Call(m, vec::kVideo, Regs::Ah(video_fn::kGetCursor));
  if (shape) *shape = r.cx;
  return ScreenPos(r.dx);
}

static void ScrollCall(Machine& m, uint8_t function, uint8_t lines, Attribute fill,
                       ScreenPos top_left, ScreenPos bottom_right) {
  Regs r = Regs::Ah(function);
  r.set_al(lines);
  r.set_bh(fill);
  r.cx = top_left.word;
  r.dx = bottom_right.word;
  Call(m, vec::kVideo, r);
}

void ScrollUp(Machine& m, uint8_t lines, Attribute fill, ScreenPos top_left, ScreenPos bottom_right) {
  ScrollCall(m, video_fn::kScrollUp, lines, fill, top_left, bottom_right);
}

void ScrollDown(Machine& m, uint8_t lines, Attribute fill, ScreenPos top_left, ScreenPos bottom_right) {
  ScrollCall(m, video_fn::kScrollDown, lines, fill, top_left, bottom_right);
}

uint16_t ReadCell(Machine& m) { return Call(m, vec::kVideo, Regs::Ah(video_fn::kReadCell)).ax; }

void WriteCell(Machine& m, uint8_t ch, Attribute attr, uint16_t count) {
  Regs r = Regs::Ah(video_fn::kWriteCells);
  r.set_al(ch);
  r.set_bl(attr);
  r.cx = count;
  Call(m, vec::kVideo, r);
}

void WriteChar(Machine& m, uint8_t ch, uint16_t count) {
  Regs r = Regs::Ah(video_fn::kWriteChars);
  r.set_al(ch);
  r.cx = count;
  Call(m, vec::kVideo, r);
}

void SetBorder(Machine& m, uint8_t colour) {
  Regs r = Regs::Ah(video_fn::kSetPalette);
  r.set_bl(colour);
  Call(m, vec::kVideo, r);
}

void Teletype(Machine& m, uint8_t ch) {
  Regs r = Regs::Ah(video_fn::kTeletype);
  r.set_al(ch);
  Call(m, vec::kVideo, r);
}

uint8_t GetMode(Machine& m) { return Call(m, vec::kVideo, Regs::Ah(video_fn::kGetMode)).al(); }

EgaInfo GetEgaInfo(Machine& m) {
  Regs r = Regs::Ah(video_fn::kAlternateSelect);
  constexpr uint8_t kEgaInformation = 0x10;  // BL: the sub-function, left unchanged without an EGA
  r.set_bl(kEgaInformation);
  r = Call(m, vec::kVideo, r);
  if (r.bl() == kEgaInformation) return {false, false};
  return {true, r.bh() != 0};
}

KeyWord ReadKey(Machine& m) { return KeyWord(Call(m, vec::kBiosKeyboard, Regs::Ah(keyboard_fn::kReadKey)).ax); }
KeyWord ReadExtendedKey(Machine& m) { return KeyWord(Call(m, vec::kBiosKeyboard, Regs::Ah(keyboard_fn::kReadExtendedKey)).ax); }

std::optional<KeyWord> PeekKey(Machine& m) {
  Regs r = Call(m, vec::kBiosKeyboard, Regs::Ah(keyboard_fn::kKeyStatus));
  if (r.zero) return std::nullopt;
  return KeyWord(r.ax);
}

bool HeadKeyPasted(Machine& m) {
  return PeekKey(m) && m.keyboard_feed().HeadKeyPasted();
}

bool PollForKey(Machine& m, uint32_t polls) {
  // The polls pass as waits for input, each after a look at the buffer, that end just before
  // the next timer tick: a key that comes in such a wait ends it and forgives the rest, as it
  // would between single polls. While keys are on their way in (a paste), the polls go one
  // at a time, so each key is taken as soon as it reaches the buffer.
  while (polls > 0) {
    if (PeekKey(m)) return true;
    --polls;
    if (polls == 0 || m.InputOnTheWay()) continue;
    uint64_t now = m.NowNs(), tick = m.pit().NextIrqNs();
    // A tick already behind the polls' time waits for the clock (a wait for input runs ahead
    // of it): the polls go on in slices of a tick until it comes, not one at a time.
    uint64_t before_tick = tick > now ? (tick - now) / pacing::kKeyCheckNs : kTickNs / pacing::kKeyCheckNs;
    if (before_tick == 0) continue;  // the next poll crosses the tick
    uint32_t slice = static_cast<uint32_t>(std::min<uint64_t>(before_tick, polls));
    m.Charge(uint64_t{slice} * pacing::kKeyCheckNs, WaitKind::kInput);
    polls -= slice;
  }
  return false;
}

uint8_t ShiftState(Machine& m) { return Call(m, vec::kBiosKeyboard, Regs::Ah(keyboard_fn::kShiftFlags)).al(); }

uint32_t TickCount(Machine& m) {
  Regs r = Call(m, vec::kTimeOfDay, Regs::Ah(time_fn::kReadTicks));
  return (uint32_t{r.cx} << 16) | r.dx;
}

}  // namespace bios
}  // namespace qel
