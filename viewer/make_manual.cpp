// Turns the manual's UTF-8 source into MANUAL.QEL: code page 437, lines ended by CR LF, no
// line wider than the screen. Fails, naming the line, on a character the PC cannot show, a
// control character or a line too long, so a bad manual never reaches the build's output.
//
//   make_manual SOURCE OUTPUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/cp437.h"
#include "platform/cp437_text.h"

namespace {

constexpr size_t kScreenWidth = 80;

bool ConvertLine(const std::string& utf8, std::string& out, std::string& problem) {
  qel::Utf8Decoder decoder;
  std::string line;
  decoder.Decode(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), [&](char32_t c) {
    // A character whose code page 437 form is a control byte (the arrows and triangles of
    // 18h to 1Fh) would act as a control in a viewer or printer: refused too.
    int code = c < 0x20 ? -1 : qel::UnicodeToCp437(c);
    if (code >= 0 && code < 0x20) code = -1;
    if (code < 0) {
      if (problem.empty()) {
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
        problem = std::string("character ") + name + " has no code page 437 form";
      }
      return;
    }
    line += static_cast<char>(code);
  });
  if (!problem.empty()) return false;
  if (line.size() > kScreenWidth) {
    problem = std::to_string(line.size()) + " characters, more than 80";
    return false;
  }
  out += line;
  out += "\r\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_manual SOURCE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "make_manual: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string out, line, problem;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!ConvertLine(line, out, problem)) {
      std::cerr << argv[1] << ":" << number << ": " << problem << "\n";
      return 1;
    }
  }
  std::string temporary = std::string(argv[2]) + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!file) {
      std::cerr << "make_manual: cannot write " << temporary << "\n";
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), argv[2]) != 0) {
    std::cerr << "make_manual: cannot replace " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
