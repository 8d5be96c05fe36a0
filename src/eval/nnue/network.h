#pragma once
// The network evaluation's parameters, how they are loaded, and the
// evaluation itself.
//
// Parameters live in two blocks. The InputTransform block (256 biases and one
// 256-wide weight row per HalfKP feature, 21 MB) is 2 MiB aligned and advised
// for huge pages, because the accumulator update touches rows all over it.
// The LayerStack block holds the three small affine layers; every bias array
// and weight row starts on a 64-byte boundary so the dot products use aligned
// loads. The two hidden layers also keep their weights rearranged by input
// pair (PairColumns) and by quad of inputs (QuadColumns), the forms the
// evaluation reads: a backend with byte multiply-adds uses the quads, the
// SSE2 one the pairs, and either lets inputs that are all zero cost nothing.
// The loader derives both from the rows, so code that changes hidden weights
// in memory calls arrangeColumns afterwards.
//
// A Network is never changed once read, so any number of searches may
// evaluate with one at the same time; each holds it through a shared_ptr for
// as long as it runs. The front end keeps the one in force in a
// NetworkSelection and replaces it only between searches, and only by a file
// that was read completely and validated.

#include <cstdint>
#include <istream>
#include <memory>
#include <span>
#include <streambuf>
#include <string>
#include <vector>

#include "eval/nnue/network_name.h"
#include "eval/nnue/features.h"
#include "position/position.h"

namespace Brantoxel::Eval::NNUE {

constexpr int HalfDims = AccumulatorHalfDims;    // accumulator width per perspective
constexpr int TransformedDims = 2 * HalfDims;    // input of the first hidden layer
constexpr int HiddenDims = 32;

constexpr uint32_t FileVersion = 0x7AF32F16;
constexpr uint32_t TransformHash = 0x5D69D7B8;
constexpr uint32_t LayerStackHash = 0x63337156;
constexpr uint32_t ArchitectureHash = TransformHash ^ LayerStackHash;

struct InputTransform {
    alignas(64) int16_t biases[HalfDims];
    alignas(64) int16_t weights[FeatureCount][HalfDims];  // [feature][dimension]
};

template <int Inputs, int Outputs>
struct AffineLayer {
    static constexpr int InputCount = Inputs;
    static constexpr int OutputCount = Outputs;
    alignas(64) int32_t biases[Outputs];
    alignas(64) int8_t weights[Outputs][Inputs];  // [output][input]
};

// A layer's weights by input pair: for pair p (inputs 2p and 2p + 1) and
// output o, weights[p][2o] multiplies input 2p and weights[p][2o + 1] input
// 2p + 1, widened to 16 bits, so one multiply-add of the broadcast pair
// serves four outputs.
template <int Inputs, int Outputs>
struct PairColumns {
    alignas(64) int16_t weights[Inputs / 2][2 * Outputs];  // [input pair][output * 2 + input of the pair]
};

// The same by quads of inputs, kept at 8 bits: weights[q][4o + k]
// multiplies input 4q + k for output o, the layout of the byte
// multiply-adds (SSSE3 and up) that take four inputs per 32-bit lane.
template <int Inputs, int Outputs>
struct QuadColumns {
    alignas(64) int8_t weights[Inputs / 4][4 * Outputs];  // [input quad][output * 4 + input of the quad]
};

template <int Inputs, int Outputs>
struct HiddenColumns {
    PairColumns<Inputs, Outputs> pairs;
    QuadColumns<Inputs, Outputs> quads;
};

struct LayerStack {
    AffineLayer<TransformedDims, HiddenDims> hiddenLayer1;
    AffineLayer<HiddenDims, HiddenDims> hiddenLayer2;
    AffineLayer<HiddenDims, 1> outputLayer;
    HiddenColumns<TransformedDims, HiddenDims> hiddenColumns1;
    HiddenColumns<HiddenDims, HiddenDims> hiddenColumns2;
};

// Rebuilds both hidden layers' column forms from their rows.
void arrangeColumns(LayerStack& layers);

struct BlockDeleter {
    void operator()(void* block) const;
};

struct Network {
    std::unique_ptr<InputTransform, BlockDeleter> transform;
    std::unique_ptr<LayerStack, BlockDeleter> layers;

    // Both blocks allocated and zero-filled; nullptr when memory ran out.
    static std::unique_ptr<Network> allocate();
};

// A read-only stream buffer over bytes in memory, so the built-in network is
// read exactly like a file.
class MemoryBuffer : public std::streambuf {
public:
    explicit MemoryBuffer(std::span<const uint8_t> bytes);
};

// Reads one complete network file. Null unless every field was present and
// valid and the stream ended exactly after the last weight.
std::unique_ptr<Network> readNetwork(std::istream& in);

// Which evaluation is in force for `evalFile`, as the lines to show before a
// search or "eval", and whether the engine cannot go on (a network is
// required but `evalFile` is not loaded).
struct NetworkStatus {
    std::vector<std::string> lines;
    bool fatal = false;
};

// The network in force for one front end, the "EvalFile" value it was read
// as, and whether the evaluation uses it ("Use NNUE"). A failed load leaves
// the previous network and its name as they were, so the name always
// describes the parameters held.
class NetworkSelection {
public:
    // Start-up and the "Use NNUE"/"EvalFile" changes: records whether the
    // network is used and, when it is and `evalFile` is not already loaded,
    // tries the built-in network (only for the default name), the file as
    // named, and the file in `programDirectory`, in that order. Prints
    // nothing.
    void select(bool useNnue, const std::string& evalFile, const std::string& programDirectory = {});

    // Reads a network and, on success, puts it in force.
    bool read(std::istream& in);

    NetworkStatus status(const std::string& evalFile) const;

    bool enabled() const { return useNetwork; }
    // "None" before any load.
    const std::string& name() const { return loadedName; }
    // The network held, used or not; nullptr before the first load.
    const Network* network() const { return held.get(); }
    // What a search evaluates with: the network while it is used, else
    // nullptr (classical evaluation only).
    std::shared_ptr<const Network> inUse() const { return useNetwork ? held : nullptr; }

private:
    bool readFrom(const std::string& source, const std::string& evalFile);

    bool useNetwork = false;
    std::string loadedName = "None";
    std::shared_ptr<const Network> held;
};

// The network's score of the position for the side to move, in Value units
// before the evaluation entry's scaling. Brings the accumulators of the
// current ply (and possibly one earlier ply) up to date first, so the
// position's chain of records must lead back to a set-up position; a second
// call on the same ply does no accumulator work. Both kings must be on the
// board.
int evaluateNetwork(const Position& pos, const Network& net);

} // namespace Brantoxel::Eval::NNUE
