#pragma once
// Helpers for the tablebase tests: the repository's copy of real tables, its
// vectors, scratch directories for damaged copies, and a position that can
// be probed (its own record, and a context that counts its moves).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "position/position.h"

namespace Brantoxel::Testing {

inline const std::string TableDir = std::string(BRANTOXEL_TEST_DATA) + "/syzygy";

// Probes make moves, and moves count nodes in their owner's context.
// Positions share one unless a test runs several at once.
inline PositionContext& sharedProbeContext() {
    static PositionContext* context = new PositionContext();
    return *context;
}

struct ProbePosition {
    PlyState record;
    Position pos;
    explicit ProbePosition(const std::string& fen, PositionContext& owner = sharedProbeContext()) {
        pos.setFromFen(fen, false, &record, &owner);
    }
};

struct TableVector {
    std::string fen;
    int wdl, dtz;
};

inline std::vector<TableVector> readTableVectors(const std::string& file) {
    std::vector<TableVector> rows;
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        TableVector v;
        std::getline(fields, v.fen, '\t');
        fields >> v.wdl >> v.dtz;
        rows.push_back(v);
    }
    return rows;
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "brantoxel-tb-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data())) dir = name.data();
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }

private:
    std::string dir;
};

} // namespace Brantoxel::Testing
