// Hueloft built without its window: the batch mode only.

#include <iostream>

#include "batch.h"
#include "platform.h"

int main(int argc, char* argv[]) {
    hueloft::Utf8Argv args(argc, argv);
    argc = args.argc();
    argv = args.argv();
    if (!hueloft::WantsBatch(argc, argv)) {
        std::cerr << "hueloft: this build has no window; the commands run as below.\n";
        hueloft::PrintBatchUsage(std::cerr);
        return 2;
    }
    return hueloft::RunBatch(argc, argv, std::cout, std::cerr);
}
