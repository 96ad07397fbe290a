/*
 * Entry point of the viewer: passes the arguments, the program's name and usage text, and
 * ReadqelMain as the body to StartProgram, whose result becomes the exit status.
 */
#include "host/real_host.h"
#include "viewer/readqel.h"

namespace {

constexpr qel::ProgramFacts kFacts{
    .name = "readqel",
    .usage = "\n"
             "Pages through MANUAL.QEL, by hand or automatically: the one in the current\n"
             "directory, else the one installed with the programs. Home, End, PgUp, PgDn and\n"
             "Down move; A toggles automatic paging, grey + and - set its rate; Q quits.\n"
             "See readqel(1).\n",
};

}  // namespace

int main(int argc, char** argv) { return qel::StartProgram(argc, argv, kFacts, qel::ReadqelMain); }
