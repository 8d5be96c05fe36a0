#include <iostream>

#include "eval/nnue/network.h"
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
    options.setHandler("Hash", [&table](const EngineOption& o) { table.reallocate(size_t(o.numeric())); });
    options.setHandler("Clear Hash", [&table](const EngineOption&) { table.clear(); });
    table.reallocate(size_t(options["Hash"].numeric()));

    auto loadNetwork = [&options](const EngineOption&) { Eval::NNUE::init(options); };
    options.setHandler("Use NNUE", loadNetwork);
    options.setHandler("EvalFile", loadNetwork);
    Eval::NNUE::init(options);

    {
        CommandLoop loop(options, table);
        loop.run(argc, argv);
    }
    return 0;
}
