/*
 * Hands the program's facts and its main routine to the shared start-up call, which gets the
 * command line unchanged and whose result becomes the exit code.
 */
#include "bytefix/bytefix.h"
#include "host/real_host.h"

namespace {

constexpr qel::ProgramFacts kFacts{
    .name = "bytefix",
    .usage = " [NAME...]\n"
             "Shows the byte count and the checksum (sum of the bytes modulo 256) of each file\n"
             "named, in the order given: host paths as the shell passes them, relative or\n"
             "absolute, or DOS names with the wildcards * and ? (quoted for the shell, so that\n"
             "bytefix searches itself). Without NAME it asks for one file and rewrites chosen\n"
             "byte values in it. With output to a pipe or a file the listing is printed as\n"
             "plain text.\n"
             "Examples:\n"
             "  bytefix sub/*.txt /etc/hosts 'Long Name.txt'\n"
             "  bytefix '*.*'\n"
             "  bytefix 'D:\\NEW\\MYFILE.TXT'\n"
             "See bytefix(1).\n",
    // A listing needs no keys; the dialogue does.
    .OutputOnly = [](int argc, char**) { return argc > 1; },
};

}  // namespace

int main(int argc, char** argv) { return qel::StartProgram(argc, argv, kFacts, qel::BytefixMain); }
