#include "uci/loaders.h"

#include <iostream>

#include "core/fatal.h"
#include "eval/nnue/network.h"
#include "tablebases/registry.h"
#include "uci/engine_info.h"
#include "uci/options.h"
#include "uci/output.h"

namespace Brantoxel {

void loadNetwork(Eval::NNUE::NetworkSelection& network, const OptionRegistry& options) {
    network.select(options["Use NNUE"].checked(), options["EvalFile"].text(), Launch.programDirectory);
}

void reportNetworkStatus(const Eval::NNUE::NetworkSelection& network, const OptionRegistry& options) {
    Eval::NNUE::NetworkStatus status = network.status(options["EvalFile"].text());
    for (const std::string& line : status.lines) Output::write(line + "\n");
    if (status.fatal) fatalExit();
}

void loadTablebasesReported(const std::string& path) {
    if (auto found = Tablebases::loadTablebases(path))
        Output::write("info string Found " + std::to_string(*found) + " tablebases\n");
}

void installErrorReporting() {
    // Under the output lock, a warning's line cannot be split by the line of
    // a fatal error, whose hook takes the same lock.
    setWarningSink([](std::string_view message) {
        std::lock_guard<std::mutex> guard(Output::lock());
        std::cerr << std::string(message) + "\n" << std::flush;
    });
    // Held until the process is gone: every message begun is finished, and
    // none is begun after.
    setFatalHook([] { Output::lock().lock(); });
}

} // namespace Brantoxel
