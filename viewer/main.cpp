#include "host/real_host.h"
#include "viewer/readqel.h"

int main(int argc, char** argv) { return qel::RunOnRealHost(argc, argv, qel::ReadqelMain); }
