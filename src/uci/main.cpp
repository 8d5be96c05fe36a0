#include <iostream>

#include "eval/nnue/network.h"
#include "search/thread_pool.h"
#include "tt/tt.h"
#include "uci/command_loop.h"
#include "uci/engine_info.h"
#include "uci/options.h"
#include "uci/startup.h"

using namespace Brantoxel;

int main(int argc, char* argv[]) {
    std::cout << engineInfo(false) << std::endl;
    captureLaunchInfo(argc > 0 ? argv[0] : "");
    OptionRegistry options;
    initTables();

    // The process-wide objects, in start-up order; everything else reaches
    // them through references.
    TranspositionTable table(options);
    // Creating the pool sizes the table and clears all search state.
    WorkerPool pool(options, table);
    options.setHandler("Hash", [&](const EngineOption& o) {
        pool.waitForSearchToFinish();
        table.reallocate(size_t(o.numeric()));
    });

    // The search reads the network parameters without a lock.
    auto loadNetwork = [&](const EngineOption&) {
        pool.waitForSearchToFinish();
        Eval::NNUE::init(options);
    };
    options.setHandler("Use NNUE", loadNetwork);
    options.setHandler("EvalFile", loadNetwork);
    Eval::NNUE::init(options);

    {
        CommandLoop loop(options, table, pool);
        loop.run(argc, argv);
    }
    pool.rebuild(0);
    return 0;
}
