// The Linux conventions around a program's start: --help, --version, and a run without a
// terminal. A program run from a pipe, a file or cron must neither hang waiting for keys that
// cannot come nor write escape sequences into a file.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "host/real_host.h"
#include "host/text_listing.h"

namespace qel {
namespace {

constexpr int kUsageExit = 0;

}  // namespace

int StartProgram(int argc, char** argv, const ProgramFacts& facts,
                 const std::function<void(Machine&)>& program) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("Usage: %s%s", facts.name, facts.usage);
    return kUsageExit;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s (QEL) %s\n", facts.name, QEL_VERSION);
    return kUsageExit;
  }
  const bool input_terminal = isatty(STDIN_FILENO), output_terminal = isatty(STDOUT_FILENO);
  if (input_terminal && output_terminal) return RunOnRealHost(argc, argv, program);
  if (facts.OutputOnly && facts.OutputOnly(argc, argv)) {
    return RunOnRealHost(argc, argv, program, ScreenOutput::kTextLines);
  }
  std::fprintf(stderr, "%s: needs a terminal: standard %s is not one (try '%s --help')\n", facts.name,
               input_terminal ? "output" : "input", facts.name);
  return kNeedsTerminalExit;
}

}  // namespace qel
