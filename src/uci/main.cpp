#include <iostream>

#include "uci/command_loop.h"
#include "uci/engine_info.h"
#include "uci/startup.h"

using namespace Brantoxel;

int main(int argc, char* argv[]) {
    std::cout << engineInfo(false) << std::endl;
    captureLaunchInfo(argc > 0 ? argv[0] : "");
    initTables();

    {
        CommandLoop loop;
        loop.run(argc, argv);
    }
    return 0;
}
