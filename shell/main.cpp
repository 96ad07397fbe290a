/*
 * Marks the process as a running copy, then gives StartProgram the program facts and a callback
 * that runs the shell on the machine it receives; StartProgram's result is the exit status.
 */
#include <memory>

#include "host/real_host.h"
#include "state/data_block.h"
#include "shell/running_copy.h"
#include "shell/startup.h"

namespace {

constexpr qel::ProgramFacts kFacts{
    .name = "qelshell",
    .usage = " [/DR]\n"
             "A shell front-end for the PC text screen: a line editor, history, function-key\n"
             "commands and macros, a menu (F1), colours, a clock and reminders; its settings\n"
             "are saved into its own program file. Command lines run through $COMSPEC.\n"
             "  /DR  start even when another copy is running\n"
             "See qelshell(1).\n",
};

}  // namespace

int main(int argc, char** argv) {
  qel::MarkRunningCopy();  // before the environment is taken for the children
  return qel::StartProgram(argc, argv, kFacts, [](qel::Machine& m) {
    // The callback owns the shell's state on the heap, so it is freed on return or unwinding.
    auto data = std::make_unique<qel::DataBlock>();
    // The ancestor check is passed as a function, not called here.
    qel::QelshellMain(m, *data, qel::ShellHost{.CopyRunning = qel::CopyRunningAmongAncestors});
  });
}
