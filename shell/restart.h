// The way back to the shell loop's restart point: Ctrl-Break, a refused disk retry and an
// aborted program abandon whatever runs and continue there with the vectors of the start.
#pragma once

namespace qel {

// Thrown to leave everything that runs; caught by the shell loop, which restores the vectors
// and starts again at its restart point.
struct BreakRestart {};

[[noreturn]] inline void TakeBreakRestart() { throw BreakRestart{}; }

}  // namespace qel
