#include "host/real_host.h"
#include "prepman/prepman.h"

int main(int argc, char** argv) { return qel::RunOnRealHost(argc, argv, qel::PrepqelMain); }
