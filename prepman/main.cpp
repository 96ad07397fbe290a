/*
 * Starts the program by handing StartProgram the command line, the name and usage text, and
 * PrepqelMain; its result is the exit code.
 */
#include "host/real_host.h"
#include "prepman/prepman.h"

namespace {

constexpr qel::ProgramFacts kFacts{
    .name = "prepqel",
    .usage = "\n"
             "Rewrites MANUAL.QEL in the current directory for plain printers: every byte of\n"
             "80h or above becomes a blank. It asks before it changes the file.\n"
             "See prepqel(1).\n",
};

}  // namespace

int main(int argc, char** argv) { return qel::StartProgram(argc, argv, kFacts, qel::PrepqelMain); }
