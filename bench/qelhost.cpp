// qelhost PROGRAM [ARGS...]: runs PROGRAM on the machine through load-and-execute, with the
// real back-ends, and ends when it ends. It stands as HOST_CMD for the measurements of
// ../shared/perf/, so the terminal path of the programs is measured beside tmux. The command
// goes to /bin/sh as the shell runs a command line (" /C line"), each word quoted.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/real_host.h"
#include "platform/dos.h"
#include "platform/dos_exec.h"
#include "platform/dos_file_system.h"
#include "platform/machine.h"

namespace {

std::string FindOnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return std::filesystem::absolute(name).string();
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
    start = end + 1;
  }
  return name;
}

constexpr size_t kMaxTail = 126;

std::string Quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  return qel::RunOnRealHost(argc, argv, [&](qel::Machine& m) {
    std::string program = m.files().DosPathOfHost(FindOnPath("sh"));
    std::string tail = " /C";
    for (int i = 1; i < argc; ++i) tail += " " + Quoted(argv[i]);
    if (tail.size() > kMaxTail) {
      std::fprintf(stderr, "%s: the command is longer than a DOS command tail holds\n", argv[0]);
      qel::dos::Terminate(m, 2);
    }
    std::string counted(1, static_cast<char>(tail.size()));
    counted += tail + "\r";
    qel::ExecParameterBlock block;
    block.command_tail = reinterpret_cast<const uint8_t*>(counted.data());
    uint16_t error = qel::dos::Execute(m, program.c_str(), block);
    if (error != 0) {
      std::fprintf(stderr, "%s: cannot start %s (DOS error %u)\n", argv[0], argv[1], error);
      qel::dos::Terminate(m, 1);
    }
  });
}
