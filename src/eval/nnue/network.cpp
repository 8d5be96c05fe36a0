#include "eval/nnue/network.h"

#include <cassert>
#include <cstdlib>
#include <fstream>

#include "eval/nnue/accumulator.h"
#include "eval/nnue/embedded.h"
#include "eval/nnue/layers.h"
#include "eval/nnue/simd/simd.h"

namespace Brantoxel::Eval::NNUE {

bool networkEnabled = false;
std::string loadedNetworkName = "None";

namespace {

std::unique_ptr<Network> inForce;

// Where the fourth error line sends the user; the default name follows it.
constexpr const char* DownloadLocation =
    "the nets/ directory of the Brantoxel sources (python3 tools/make_test_network.py rebuilds it) as ";

bool readFrom(const std::string& source, const std::string& evalFile) {
    if (source == "<internal>") {
        if (evalFile != DefaultNetworkName) return false;
        // The assembler copied the file the build measured, byte for byte.
        assert(embeddedNetwork().size() == EmbeddedNetworkBytes);
        MemoryBuffer buffer(embeddedNetwork());
        std::istream in(&buffer);
        return readNetworkParameters(in);
    }
    std::ifstream file(source + evalFile, std::ios::binary);
    return file && readNetworkParameters(file);
}

} // namespace

const Network* activeNetwork() { return inForce.get(); }

bool readNetworkParameters(std::istream& in) {
    std::unique_ptr<Network> net = readNetwork(in);
    if (!net) return false;
    inForce = std::move(net);
    return true;
}

void init(bool useNnue, const std::string& evalFile, const std::string& programDirectory) {
    networkEnabled = useNnue;
    if (!useNnue) return;
    for (const std::string& source : {std::string("<internal>"), std::string(), programDirectory}) {
        if (loadedNetworkName == evalFile) break;
        if (readFrom(source, evalFile)) loadedNetworkName = evalFile;
    }
}

NetworkStatus networkStatus(const std::string& evalFile) {
    NetworkStatus status;
    if (!networkEnabled) {
        status.lines.push_back("info string classical evaluation enabled");
        return status;
    }
    if (loadedNetworkName == evalFile) {
        status.lines.push_back("info string NNUE evaluation using " + evalFile + " enabled");
        return status;
    }
    const std::string texts[] = {
        "If the UCI option \"Use NNUE\" is set to true, network evaluation parameters compatible with the "
        "engine must be available.",
        "The option is set to true, but the network file " + evalFile + " was not loaded successfully.",
        "The UCI option EvalFile might need to specify the full path, including the directory name, to the "
        "network file.",
        std::string("The default net can be downloaded from: ") + DownloadLocation + DefaultNetworkName,
        "The engine will be terminated now."};
    for (const std::string& text : texts) status.lines.push_back("info string ERROR: " + text);
    status.fatal = true;
    return status;
}

int evaluateNetwork(const Position& pos, const Network& net) {
    updateAccumulators(pos, *net.transform);
    return propagate<Simd::Native>(pos.state()->accumulator, pos.sideToMove(), *net.layers) / OutputDivisor;
}

int evaluateNetwork(const Position& pos) { return evaluateNetwork(pos, *inForce); }

} // namespace Brantoxel::Eval::NNUE
