/*
 * Saves and restores a training run as one binary file: a fixed header, the settings text, then
 * the tensors. Writing and reading go through matching pairs of helpers, so both sequences of
 * fields must change together, and Version with them. Each stored tensor carries its element
 * count, which the reader checks against TensorTable before it accepts the data.
 */
#include "checkpoint.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace Brantoxel::Train {

namespace {

constexpr char Magic[8] = {'B', 'X', 'N', 'E', 'T', 'C', 'K', '1'};
constexpr uint32_t Version = 1;
constexpr uint32_t HasOptimizer = 1;

// Writes the value's bytes as they lie in memory, so the type passed in sets the field's width in
// the file; the casts at the calls pin it.
template <class T>
void put(std::ostream& out, T value) {
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
bool get(std::istream& in, T& value) {
    return bool(in.read(reinterpret_cast<char*>(&value), sizeof value));
}

void putTensors(std::ostream& out, const TensorSet& set) {
    for (const std::vector<float>& t : set) {
        put(out, uint32_t(t.size()));
        out.write(reinterpret_cast<const char*>(t.data()), std::streamsize(t.size() * sizeof(float)));
    }
}

// Each count is compared before the resize, so a file of another layout stops at the first tensor
// that differs. Tensors read before that point have already been replaced.
bool getTensors(std::istream& in, TensorSet& set) {
    for (int t = 0; t < TensorCount; ++t) {
        uint32_t size;
        if (!get(in, size) || size != TensorTable[t].size) return false;
        set[t].resize(size);
        if (!in.read(reinterpret_cast<char*>(set[t].data()), std::streamsize(size * sizeof(float)))) return false;
    }
    return true;
}

} // namespace

bool saveCheckpoint(const std::string& path, const Model& model, const Optimizer* optimizer,
                    const CheckpointInfo& info) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(Magic, sizeof Magic);
        put(out, Version);
        put(out, optimizer ? HasOptimizer : 0u);
        put(out, uint64_t(optimizer ? optimizer->step : 0));
        put(out, uint32_t(info.epochs));
        put(out, uint32_t(info.settings.size()));
        out.write(info.settings.data(), std::streamsize(info.settings.size()));
        putTensors(out, model.tensors);
        if (optimizer) {
            putTensors(out, optimizer->moment1);
            putTensors(out, optimizer->moment2);
        }
        // Stream errors stick, so this one test covers every write above. Leaving the block closes
        // the file before the rename.
        if (!out.flush()) return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

bool loadCheckpoint(const std::string& path, Model& model, Optimizer* optimizer, CheckpointInfo& info,
                    std::string& error) {
    std::ifstream in(path, std::ios::binary);
    char magic[8];
    uint32_t version, flags, epochs, length;
    uint64_t steps;
    if (!in.read(magic, sizeof magic) || std::memcmp(magic, Magic, sizeof Magic) != 0 || !get(in, version) ||
        version != Version || !get(in, flags) || !get(in, steps) || !get(in, epochs) || !get(in, length)) {
        error = path + ": not a checkpoint of this trainer";
        return false;
    }
    // Tested before model or info is touched. Without an optimizer argument, stored moments are
    // simply left unread at the end of the file.
    if (optimizer && !(flags & HasOptimizer)) {
        error = path + ": holds no optimizer state to resume from";
        return false;
    }
    info.epochs = int(epochs);
    info.settings.resize(length);
    bool ok = bool(in.read(info.settings.data(), length)) && getTensors(in, model.tensors);
    if (ok && optimizer) {
        ok = getTensors(in, optimizer->moment1) && getTensors(in, optimizer->moment2);
        optimizer->step = long(steps);
    }
    if (!ok) error = path + ": truncated or of another architecture";
    return ok;
}

} // namespace Brantoxel::Train
