// bytefix: shows the byte count and the modulo-256 checksum of the files a command-line
// file name covers (wildcards allowed), or, started without arguments, asks for one file and
// rewrites it in place, replacing, ANDing, ORing or XORing every byte in a chosen value range.
#pragma once

namespace qel {

class Machine;

void BytefixMain(Machine& m);

}  // namespace qel
