#include "uci/loaders.h"

#include <iostream>

#include "core/fatal.h"
#include "eval/nnue/network.h"
#include "tablebases/registry.h"
#include "uci/engine_info.h"
#include "uci/options.h"
#include "uci/output.h"

namespace Brantoxel {

void loadNetwork(const OptionRegistry& options) {
    Eval::NNUE::init(options["Use NNUE"].checked(), options["EvalFile"].text(), Launch.programDirectory);
}

void reportNetworkStatus(const std::string& evalFile) {
    Eval::NNUE::NetworkStatus status = Eval::NNUE::networkStatus(evalFile);
    for (const std::string& line : status.lines) Output::write(line + "\n");
    if (status.fatal) fatalExit();
}

void loadTablebasesReported(const std::string& path) {
    if (auto found = Tablebases::loadTablebases(path))
        Output::write("info string Found " + std::to_string(*found) + " tablebases\n");
}

void installWarningSink() {
    setWarningSink([](std::string_view message) { std::cerr << message << std::endl; });
}

} // namespace Brantoxel
