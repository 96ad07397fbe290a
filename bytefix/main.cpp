#include "bytefix/bytefix.h"
#include "host/real_host.h"

int main(int argc, char** argv) { return qel::RunOnRealHost(argc, argv, qel::BytefixMain); }
