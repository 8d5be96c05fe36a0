#include <iostream>

#include "eval/nnue/network.h"
#include "search/thread_pool.h"
#include "tt/tt.h"
#include "uci/command_loop.h"
#include "uci/engine_info.h"
#include "uci/loaders.h"
#include "uci/options.h"
#include "eval/init.h"

using namespace Brantoxel;

int main(int argc, char* argv[]) {
    std::cout << engineInfo(false) << std::endl;
    captureLaunchInfo(argc > 0 ? argv[0] : "");
    installErrorReporting();
    OptionRegistry options;
    initTables();

    // The process-wide objects, in start-up order; everything else reaches
    // them through references.
    TranspositionTable table(size_t(options["Hash"].numeric()));
    // Creating the pool sizes the table and clears all search state.
    WorkerPool pool(table, size_t(options["Threads"].numeric()));
    loadTablebasesReported(options["SyzygyPath"].text());
    Eval::NNUE::NetworkSelection network;
    loadNetwork(network, options);

    {
        CommandLoop loop(options, table, pool, network);
        loop.run(argc, argv);
    }
    pool.rebuild(0);
    return 0;
}
