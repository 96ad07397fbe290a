/*
 * Fails or alters the DOS calls a test has planned to go wrong, standing in the interrupt vector
 * in front of DOS. On each call the handler first asks ErrorBefore; an error found there goes
 * straight back and DOS is not called. Otherwise the call goes on to the earlier handler, and
 * AfterDos may then change its answer. The counters live in the FaultPlan and run down as calls
 * come.
 */
#include "tests/testkit/fault_hooks.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/dos_kernel.h"
#include "platform/interrupts.h"
#include "platform/machine.h"

namespace qel::testkit {
namespace {

constexpr uint16_t kFirstFileHandle = 5;  // 0-4 are the standard devices

// True once the planned number of calls has succeeded.
bool Due(bool planned, uint32_t& calls_before) {
  // With `calls_before` at 2, the first two calls take it to 1 and 0 and pass; the third is due,
  // and so is each one after it, since 0 stays 0.
  if (!planned) return false;
  if (calls_before == 0) return true;
  --calls_before;
  return false;
}

bool Contains(const char* path, const std::string& match) {
  std::string upper;
  for (const char* p = path; p && *p; ++p) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  std::string wanted = match;
  std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](unsigned char ch) { return std::toupper(ch); });
  return upper.find(wanted) != std::string::npos;
}

// The error the plan gives this call before DOS sees it (0: none).
uint16_t ErrorBefore(FaultPlan& plan, const Regs& r) {
  // Tested ahead of Due in the cases below, so calls on handles 0-4 do not run a counter down.
  bool file_handle = r.bx >= kFirstFileHandle;
  switch (r.ah()) {
    case dos_fn::kOpen:
      if (plan.open_error && (plan.open_match.empty() || Contains(static_cast<const char*>(r.ptr), plan.open_match))) {
        return plan.open_error;
      }
      return 0;
    case dos_fn::kRead: return file_handle && Due(plan.read_error != 0, plan.reads_before_read_error) ? plan.read_error : 0;
    case dos_fn::kWrite: return file_handle && Due(plan.write_error != 0, plan.writes_before_write_error) ? plan.write_error : 0;
    case dos_fn::kSeek: return file_handle && Due(plan.seek_error != 0, plan.seeks_before_seek_error) ? plan.seek_error : 0;
    case dos_fn::kChangeDirectory: return plan.chdir_error;
    case dos_fn::kGetCurrentDirectory: return plan.getcwd_error;
    case dos_fn::kFindFirst:
    case dos_fn::kFindNext: return plan.find_error;
    case dos_fn::kResizeBlock: return plan.resize_error;
    case dos_fn::kExec: return r.al() == 0 ? plan.exec_error : 0;
    default: return 0;
  }
}

// What the plan does to a call DOS has answered.
void AfterDos(FaultPlan& plan, const Regs& before, Regs& r) {
  // `before` keeps the request, because DOS has put its answer over it in `r`: after a read, AX is
  // the byte count.
  if (r.carry || before.bx < kFirstFileHandle) return;
  if (before.ah() == dos_fn::kRead && plan.read_differs) {
    if (!Due(true, plan.reads_before_read_differs)) return;
    auto* bytes = static_cast<uint8_t*>(before.ptr);
    for (uint16_t i = 0; i < r.ax; ++i) bytes[i] = static_cast<uint8_t>(~bytes[i]);
    plan.read_differs = false;
  } else if (before.ah() == dos_fn::kClose && plan.close_error) {
    SetDosError(r, plan.close_error);
  }
}

}  // namespace

void InstallFaultHooks(Machine& m, FaultPlan& plan) {
  // Fetched before SetVector replaces it, or the handler would call itself. `plan` is captured by
  // reference and must outlive the handler.
  FarPtr dos = m.GetVector(vec::kDos);
  m.SetVector(vec::kDos, m.RegisterHandler("test kit fault injector", [&plan, dos](Machine& m, Regs& r) {
    if (uint16_t error = ErrorBefore(plan, r)) {
      // A resize that finds too little memory says how much there is, as DOS does.
      if (r.ah() == dos_fn::kResizeBlock && error == dos_error::kInsufficientMemory) r.bx = kTopOfMemorySegment - kPspSegment;
      SetDosError(r, error);
      return;
    }
    Regs before = r;
    m.CallFar(dos, r);
    AfterDos(plan, before, r);
  }));
}

}  // namespace qel::testkit
