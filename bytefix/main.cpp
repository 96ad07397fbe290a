/*
 * Describes the program to the shared starter and hands it BytefixMain as the body to run.
 */
#include "bytefix/bytefix.h"
#include "host/real_host.h"

namespace {

// OutputOnly goes by argc, which counts the program name: one FILESPEC gives 2, so true; a bare
// start gives 1, so false.
constexpr qel::ProgramFacts kFacts{
    .name = "bytefix",
    .usage = " [FILESPEC]\n"
             "Shows the byte count and the checksum (sum of the bytes modulo 256) of the files\n"
             "FILESPEC names (DOS wildcards * and ? allowed, quoted for the shell). Without\n"
             "FILESPEC it asks for one file and rewrites chosen byte values in it.\n"
             "With output to a pipe or a file the listing is printed as plain text.\n"
             "See bytefix(1).\n",
    // A listing needs no keys; the dialogue does.
    .OutputOnly = [](int argc, char**) { return argc > 1; },
};

}  // namespace

// StartProgram's result becomes the exit status.
int main(int argc, char** argv) { return qel::StartProgram(argc, argv, kFacts, qel::BytefixMain); }
