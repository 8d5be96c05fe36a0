// Reading a network file. Every integer is assembled from little-endian bytes
// so the file means the same on any host. Nothing is trusted: the three hash
// words, every section's length and the exact end of the stream are checked,
// and the parameters go into freshly allocated blocks that only a complete,
// valid file hands over.

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/platform.h"
#include "eval/nnue/network.h"

namespace Brantoxel::Eval::NNUE {

// Returns the storage without running a destructor, which suits blocks that hold only integer
// arrays. unique_ptr skips its deleter for a null pointer, so a failed allocation never arrives
// here.
void BlockDeleter::operator()(void* block) const { Platform::freeLarge(block); }

namespace {

// No constructor of T runs: the zeroed bytes themselves become the object, so T must stay plain
// data. A failed allocation comes back as an empty pointer, which Network::allocate checks.
template <class T>
std::unique_ptr<T, BlockDeleter> allocateBlock(size_t alignment) {
    void* block = Platform::allocateLarge(sizeof(T), alignment);
    if (block) std::memset(block, 0, sizeof(T));
    return std::unique_ptr<T, BlockDeleter>(static_cast<T*>(block));
}

class FileReader {
public:
    explicit FileReader(std::istream& stream) : in(stream), chunk(ChunkBytes) {}

    bool word(uint32_t& value) {
        uint8_t b[4];
        if (!bytes(b, 4)) return false;
        // Each byte is widened before its shift, so a top byte of 0x80 or more never reaches the
        // sign bit of an int. Bytes 16 2F F3 7A give 0x7AF32F16.
        value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }

    bool expect(uint32_t required) {
        uint32_t value;
        return word(value) && value == required;
    }

    bool skip(uint32_t count) {
        in.ignore(std::streamsize(count));
        // ignore() that meets the end sets only eofbit, so the stream still tests true; gcount()
        // exposes the shortfall, such as 60 bytes skipped out of 100.
        return in && in.gcount() == std::streamsize(count);
    }

    // `count` little-endian integers of type Int, read a chunk at a time.
    template <class Int>
    bool integers(Int* out, size_t count) {
        constexpr size_t PerChunk = ChunkBytes / sizeof(Int);
        // For int16_t a chunk holds 65536 / 2 = 32768 values. A failure midway leaves the earlier
        // chunks in `out`, and readNetwork then discards the whole network.
        for (size_t done = 0; done < count;) {
            size_t n = std::min(PerChunk, count - done);
            if (!bytes(chunk.data(), n * sizeof(Int))) return false;
            for (size_t i = 0; i < n; ++i) out[done + i] = assemble<Int>(&chunk[i * sizeof(Int)]);
            done += n;
        }
        return true;
    }

    // A failed stream also peeks as eof, so this proves an exact end only after every earlier read
    // succeeded.
    bool atEnd() { return in.peek() == std::istream::traits_type::eof(); }

private:
    static constexpr size_t ChunkBytes = 1 << 16;

    bool bytes(uint8_t* out, size_t count) {
        in.read(reinterpret_cast<char*>(out), std::streamsize(count));
        return bool(in);
    }

    template <class Int>
    static Int assemble(const uint8_t* b) {
        using Unsigned = std::make_unsigned_t<Int>;
        Unsigned value = 0;
        // Bytes gather in the unsigned type and turn signed only at the end: FE FF becomes 0xFFFE,
        // then -2 as int16_t.
        for (size_t k = 0; k < sizeof(Int); ++k) value = Unsigned(value | Unsigned(b[k]) << (8 * k));
        return Int(value);
    }

    std::istream& in;
    std::vector<uint8_t> chunk;
};

template <int Inputs, int Outputs>
void arrangeLayer(const AffineLayer<Inputs, Outputs>& layer, HiddenColumns<Inputs, Outputs>& columns) {
    // Inputs must be a multiple of 4, or the last ones would be left out of the quads. For output
    // 3, input 5 goes to pairs.weights[2][7] and quads.weights[1][13].
    for (int p = 0; p < Inputs / 2; ++p)
        for (int o = 0; o < Outputs; ++o)
            for (int k = 0; k < 2; ++k) columns.pairs.weights[p][2 * o + k] = layer.weights[o][2 * p + k];
    for (int q = 0; q < Inputs / 4; ++q)
        for (int o = 0; o < Outputs; ++o)
            for (int k = 0; k < 4; ++k) columns.quads.weights[q][4 * o + k] = layer.weights[o][4 * q + k];
}

template <int Inputs, int Outputs>
bool readLayer(FileReader& file, AffineLayer<Inputs, Outputs>& layer) {
    return file.integers(layer.biases, Outputs) && file.integers(&layer.weights[0][0], size_t(Outputs) * Inputs);
}

} // namespace

void arrangeColumns(LayerStack& layers) {
    arrangeLayer(layers.hiddenLayer1, layers.hiddenColumns1);
    arrangeLayer(layers.hiddenLayer2, layers.hiddenColumns2);
}

std::unique_ptr<Network> Network::allocate() {
    auto net = std::make_unique<Network>();
    net->transform = allocateBlock<InputTransform>(size_t(2) << 20);
    net->layers = allocateBlock<LayerStack>(64);
    // If just one block was obtained, destroying `net` on this return frees it.
    if (!net->transform || !net->layers) return nullptr;
    return net;
}

MemoryBuffer::MemoryBuffer(std::span<const uint8_t> bytes) {
    // The get area is only ever read; streambuf just wants non-const pointers.
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    // The bytes are not copied, so they must outlive the buffer. Nothing refills the get area, so
    // reading past it reports end of file, as atEnd needs.
    setg(begin, begin, begin + bytes.size());
}

std::unique_ptr<Network> readNetwork(std::istream& in) {
    FileReader file(in);
    uint32_t descriptionLength;
    // The short-circuit chain follows the file's field order, and a wrong header is turned away
    // before the large blocks are allocated.
    if (!file.expect(FileVersion) || !file.expect(ArchitectureHash) || !file.word(descriptionLength) ||
        !file.skip(descriptionLength) || !file.expect(TransformHash))
        return nullptr;

    std::unique_ptr<Network> net = Network::allocate();
    if (!net) return nullptr;
    InputTransform& transform = *net->transform;
    LayerStack& layers = *net->layers;
    if (!file.integers(transform.biases, HalfDims) ||
        !file.integers(&transform.weights[0][0], size_t(FeatureCount) * HalfDims) || !file.expect(LayerStackHash) ||
        !readLayer(file, layers.hiddenLayer1) || !readLayer(file, layers.hiddenLayer2) ||
        !readLayer(file, layers.outputLayer) || !file.atEnd())
        return nullptr;
    // Runs last because the column forms, zero until now, are computed from the finished rows.
    arrangeColumns(layers);
    return net;
}

} // namespace Brantoxel::Eval::NNUE
