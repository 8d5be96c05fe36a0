/*
 * Loads a network, keeps it in force and evaluates positions with it. select tries the sources in
 * turn through readFrom, which opens one as a stream and passes it to read. status only compares
 * names and builds text, so select must run first for its answer to be current.
 */
#include "eval/nnue/network.h"

#include <cassert>
#include <cstdlib>
#include <fstream>

#include "eval/nnue/accumulator.h"
#include "eval/nnue/embedded.h"
#include "eval/nnue/layers.h"
#include "eval/nnue/simd/simd.h"

namespace Brantoxel::Eval::NNUE {

namespace {

// Where the fourth error line sends the user; the default name follows it.
// The engine carries that network, so the way back to it is the option
// itself: a user who never built the engine has no sources to fetch from.
constexpr const char* DownloadLocation =
    "the nets/ directory of the Brantoxel sources; it is also built into this engine, which uses it again "
    "after setoption name EvalFile value ";

} // namespace

bool NetworkSelection::readFrom(const std::string& source, const std::string& evalFile) {
    if (source == "<internal>") {
        // The embedded bytes answer to one name only; any other fails here and select goes on to
        // the disk.
        if (evalFile != DefaultNetworkName) return false;
        // The assembler copied the file the build measured, byte for byte.
        assert(embeddedNetwork().size() == EmbeddedNetworkBytes);
        MemoryBuffer buffer(embeddedNetwork());
        std::istream in(&buffer);
        return read(in);
    }
    // The two strings are joined with nothing between them, so a directory must already end in its
    // separator.
    std::ifstream file(source + evalFile, std::ios::binary);
    return file && read(file);
}

bool NetworkSelection::read(std::istream& in) {
    std::unique_ptr<Network> net = readNetwork(in);
    if (!net) return false;
    // Replaced only after a complete read; a search still holding the old shared_ptr keeps that
    // network alive.
    held = std::move(net);
    return true;
}

void NetworkSelection::select(bool useNnue, const std::string& evalFile, const std::string& programDirectory) {
    useNetwork = useNnue;
    // Leaves held and loadedName alone, so switching back on with the same name reads nothing
    // again.
    if (!useNnue) return;
    for (const std::string& source : {std::string("<internal>"), std::string(), programDirectory}) {
        // Stops before the first source if the name is already loaded, and after whichever source
        // succeeds.
        if (loadedName == evalFile) break;
        if (readFrom(source, evalFile)) loadedName = evalFile;
    }
}

NetworkStatus NetworkSelection::status(const std::string& evalFile) const {
    NetworkStatus status;
    if (!useNetwork) {
        status.lines.push_back("info string classical evaluation enabled");
        return status;
    }
    // After a failed load loadedName is still the earlier name, so the mismatch is reported as
    // fatal even though a network is held.
    if (loadedName == evalFile) {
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
    // Only a flag: ending the program is left to the caller.
    status.fatal = true;
    return status;
}

int evaluateNetwork(const Position& pos, const Network& net) {
    // Must come first, since propagate reads the accumulator this brings up to date.
    updateAccumulators(pos, *net.transform);
    return propagate<Simd::Native>(pos.state()->accumulator, pos.sideToMove(), *net.layers) / OutputDivisor;
}

} // namespace Brantoxel::Eval::NNUE
