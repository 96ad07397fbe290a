#include <memory>

#include "host/real_host.h"
#include "shell/data_block.h"
#include "shell/running_copy.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  return qel::RunOnRealHost(argc, argv, [](qel::Machine& m) {
    auto data = std::make_unique<qel::DataBlock>();
    qel::QelshellMain(m, *data, qel::ShellHost{.CopyRunning = qel::CopyRunningAmongAncestors});
  });
}
