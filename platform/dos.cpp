// The program side of interrupt 21h: each call loads the registers as DOS expects them.
#include "platform/dos.h"

#include <cstring>

#include "platform/dos_exec.h"
#include "platform/dos_kernel.h"
#include "platform/interrupts.h"
#include "platform/machine.h"

namespace qel::dos {
namespace {

// Works on its own copy of the registers, which the interrupt changes in place. A wrapper can
// therefore pass a freshly built set and read its results from the returned one.
Regs Call(Machine& m, Regs r) {
  m.Int(vec::kDos, r);
  return r;
}

// Carry decides, because after a successful call AX may hold a result instead of an error. Carry
// with AX = 0 is turned into 1, since 0 means success to the callers.
uint16_t ErrorOf(const Regs& r) { return r.carry ? (r.ax ? r.ax : 1) : 0; }

}  // namespace

uint8_t ReadCharEcho(Machine& m) { return Call(m, Regs::Ah(dos_fn::kReadCharEcho)).al(); }

void PutChar(Machine& m, uint8_t ch) {
  Regs r = Regs::Ah(dos_fn::kWriteChar);
  r.set_dl(ch);
  Call(m, r);
}

uint8_t ReadCharNoEcho(Machine& m) { return Call(m, Regs::Ah(dos_fn::kReadCharNoEcho)).al(); }

// The text needs a "$", which is not printed; a terminating zero does not end it. The cast is
// there because the register set carries one untyped pointer for input and output alike.
void PrintText(Machine& m, const uint8_t* text) {
  Regs r = Regs::Ah(dos_fn::kPrintString);
  r.ptr = const_cast<uint8_t*>(text);
  Call(m, r);
}

void PrintText(Machine& m, const char* text) { PrintText(m, reinterpret_cast<const uint8_t*>(text)); }

// Only looks: the key stays queued. The second half of an extended key, its scan code, counts as
// waiting too.
bool KeyWaiting(Machine& m) { return Call(m, Regs::Ah(dos_fn::kInputStatus)).al() == 0xFF; }

// The handler drops a pending scan code and all queued keys before it reads. With a `function`
// other than 01h, 07h or 08h it only empties the queue and gives 0.
uint8_t FlushAndRead(Machine& m, uint8_t function) {
  Regs r = Regs::Ah(dos_fn::kFlushThenRead);
  r.set_al(function);
  return Call(m, r).al();
}

void ResetDisk(Machine& m) { Call(m, Regs::Ah(dos_fn::kResetDisk)); }

// A drive that is not mapped is ignored without an error, and the result is the same drive count
// either way. To learn whether the switch happened, compare CurrentDrive afterwards.
uint8_t SelectDrive(Machine& m, uint8_t drive) {
  Regs r = Regs::Ah(dos_fn::kSelectDrive);
  r.set_dl(drive);
  return Call(m, r).al();
}

uint8_t CurrentDrive(Machine& m) { return Call(m, Regs::Ah(dos_fn::kCurrentDrive)).al(); }

uint16_t ChangeDirectory(Machine& m, const char* path) {
  Regs r = Regs::Ah(dos_fn::kChangeDirectory);
  r.ptr = const_cast<char*>(path);
  return ErrorOf(Call(m, r));
}

// Drives count from 1 here but from 0 in SelectDrive and CurrentDrive, so a number from
// CurrentDrive needs 1 added: C is 2 there and 3 here.
uint16_t GetCurrentDirectory(Machine& m, uint8_t drive, uint8_t* buffer) {
  Regs r = Regs::Ah(dos_fn::kGetCurrentDirectory);
  r.set_dl(drive);
  r.ptr = buffer;
  return ErrorOf(Call(m, r));
}

uint16_t TrueName(Machine& m, const char* path, char* buffer) {
  Regs r = Regs::Ah(dos_fn::kTrueName);
  r.ptr = const_cast<char*>(path);
  r.ptr_es = buffer;
  return ErrorOf(Call(m, r));
}

// DOS keeps the state of a search in this area, so it must stay valid and unchanged from FindFirst
// to the last FindNext.
void SetDta(Machine& m, void* dta) {
  Regs r = Regs::Ah(dos_fn::kSetDta);
  r.ptr = dta;
  Call(m, r);
}

uint16_t FindFirst(Machine& m, const char* spec, uint16_t attributes) {
  Regs r = Regs::Ah(dos_fn::kFindFirst);
  r.cx = attributes;
  r.ptr = const_cast<char*>(spec);
  return ErrorOf(Call(m, r));
}

uint16_t FindNext(Machine& m) { return ErrorOf(Call(m, Regs::Ah(dos_fn::kFindNext))); }

Result<uint16_t> Open(Machine& m, const char* path, Access access) {
  Regs r = Regs::Ah(dos_fn::kOpen);
  r.set_al(static_cast<uint8_t>(access));
  r.ptr = const_cast<char*>(path);
  r = Call(m, r);
  // AX holds the handle or the error code depending on carry, so carry has to be tested before AX
  // is used as a value.
  if (r.carry) return {0, ErrorOf(r)};
  return {r.ax, 0};
}

uint16_t Close(Machine& m, uint16_t handle) {
  Regs r = Regs::Ah(dos_fn::kClose);
  r.bx = handle;
  return ErrorOf(Call(m, r));
}

// Success only means that carry was clear. The value may be smaller than `count`, and a caller
// that needs the full amount must compare the two.
Result<uint16_t> Read(Machine& m, uint16_t handle, void* buffer, uint16_t count) {
  Regs r = Regs::Ah(dos_fn::kRead);
  r.bx = handle;
  r.cx = count;
  r.ptr = buffer;
  r = Call(m, r);
  if (r.carry) return {0, ErrorOf(r)};
  return {r.ax, 0};
}

// As with Read, a short count arrives with error 0, so compare the value with `count` to notice a
// partial write.
Result<uint16_t> Write(Machine& m, uint16_t handle, const void* data, uint16_t count) {
  Regs r = Regs::Ah(dos_fn::kWrite);
  r.bx = handle;
  r.cx = count;
  r.ptr = const_cast<void*>(data);
  r = Call(m, r);
  if (r.carry) return {0, ErrorOf(r)};
  return {r.ax, 0};
}

Result<uint32_t> Seek(Machine& m, uint16_t handle, SeekFrom from, int32_t offset) {
  Regs r = Regs::Ah(dos_fn::kSeek);
  r.set_al(static_cast<uint8_t>(from));
  r.bx = handle;
  // The offset travels as CX:DX, high word first. Going through uint32_t keeps the two's
  // complement bits: -2 gives CX = FFFFh and DX = FFFEh.
  r.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
  r.dx = static_cast<uint16_t>(offset);
  r = Call(m, r);
  if (r.carry) return {0, ErrorOf(r)};
  // The new position comes back in DX:AX. DX is widened before the shift so that its top bit does
  // not land in a signed int.
  return {(uint32_t{r.dx} << 16) | r.ax, 0};
}

Date GetDate(Machine& m) {
  Regs r = Call(m, Regs::Ah(dos_fn::kGetDate));
  return {r.cx, r.dh(), r.dl(), r.al()};
}

bool SetDate(Machine& m, uint16_t year, uint8_t month, uint8_t day) {
  Regs r = Regs::Ah(dos_fn::kSetDate);
  r.cx = year;
  r.set_dh(month);
  r.set_dl(day);
  // This call reports through AL, not carry: 0 when the date was taken, FFh when it was refused.
  return Call(m, r).al() == 0;
}

Time GetTime(Machine& m) {
  Regs r = Call(m, Regs::Ah(dos_fn::kGetTime));
  return {r.ch(), r.cl(), r.dh(), r.dl()};
}

bool SetTime(Machine& m, const Time& t) {
  Regs r = Regs::Ah(dos_fn::kSetTime);
  r.set_ch(t.hour);
  r.set_cl(t.minute);
  r.set_dh(t.second);
  r.set_dl(t.hundredths);
  return Call(m, r).al() == 0;
}

// The handler goes in as a real segment and offset in DS:DX, not through `ptr` as the buffers of
// the other calls do.
void SetVector(Machine& m, uint8_t vector, FarPtr handler) {
  Regs r = Regs::Ah(dos_fn::kSetVector);
  r.set_al(vector);
  r.ds = handler.Segment();
  r.dx = handler.Offset();
  Call(m, r);
}

FarPtr GetVector(Machine& m, uint8_t vector) {
  Regs r = Regs::Ah(dos_fn::kGetVector);
  r.set_al(vector);
  r = Call(m, r);
  return FarPtr(r.es, r.bx);
}

Version GetVersion(Machine& m) {
  Regs r = Call(m, Regs::Ah(dos_fn::kGetVersion));
  return {r.al(), r.ah()};
}

FarPtr InDosAddress(Machine& m) {
  Regs r = Call(m, Regs::Ah(dos_fn::kInDosAddress));
  return FarPtr(r.es, r.bx);
}

uint16_t ResizeBlock(Machine& m, uint16_t segment, uint16_t paragraphs, uint16_t* largest) {
  Regs r = Regs::Ah(dos_fn::kResizeBlock);
  r.es = segment;
  r.bx = paragraphs;
  r = Call(m, r);
  // BX is copied out on success as well, so the caller should read `largest` only after error 8.
  if (largest) *largest = r.bx;
  return ErrorOf(r);
}

uint16_t Execute(Machine& m, const char* program, const ExecParameterBlock& block) {
  Regs r = Regs::Ah(dos_fn::kExec);
  r.set_al(0);
  r.ptr = const_cast<char*>(program);
  // The block is passed by address, not copied here, so it must live until the call returns.
  r.ptr_es = const_cast<ExecParameterBlock*>(&block);
  return ErrorOf(Call(m, r));
}

void Terminate(Machine& m, uint8_t exit_code) {
  Regs r = Regs::Ah(dos_fn::kTerminate);
  r.set_al(exit_code);
  m.Int(vec::kDos, r);
  throw ProgramTerminated{exit_code};  // not reached: the function does not return
}

uint16_t PspSegment(Machine& m) { return Call(m, Regs::Ah(dos_fn::kGetPsp)).bx; }

std::string ProgramPath(Machine& m) {
  const Memory& memory = m.memory();
  const uint16_t segment = memory.Read16(PspSegment(m), kPspEnvironmentOffset);
  // The cast cannot wrap as long as offsets stay below kEnvironmentBytes and that limit fits a
  // segment; both loops test the limit before they read.
  auto at = [&](uint32_t offset) { return memory.Read8(segment, static_cast<uint16_t>(offset)); };
  // The strings end with an empty one (the first byte, when there are none).
  uint32_t offset = 0;
  // Each pass skips one string and its zero, leaving `offset` on the first byte of the next. A
  // zero there is the end of the list.
  while (offset < kEnvironmentBytes && at(offset) != 0) {
    while (offset < kEnvironmentBytes && at(offset) != 0) ++offset;
    ++offset;
  }
  std::string path;
  // Steps over the closing zero (1) and the word (2). With "A=B" as the only string, its zero is
  // at 3 and the closing zero at 4, so the path starts at 7. If the limit is reached first, the
  // path stays empty.
  for (offset += 1 + 2; offset < kEnvironmentBytes && at(offset) != 0; ++offset) {
    path.push_back(static_cast<char>(at(offset)));
  }
  return path;
}

}  // namespace qel::dos
