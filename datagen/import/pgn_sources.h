#pragma once
// Where PGN text comes from: a .pgn file, a compressed one (.pgn.bz2 as a
// distributed tester stores each upload, or .gz, .xz, .zst), a tar of such
// files (a tester's bundle of a test's games), or a directory of any of
// them, read in name order. Decompression and archives are libarchive's.

#include <functional>
#include <string>
#include <string_view>

namespace Brantoxel::Datagen {

// Gets one whole PGN text and a name saying where it came from
// ("games.tar:3.pgn.bz2").
using PgnTextVisitor = std::function<void(const std::string& name, std::string_view text)>;

// Visits every PGN text under `path`. A file or archive member that cannot
// be read or decompressed is reported to `unreadable` with the reason and
// gives no text at all; false only when `path` itself does not exist.
bool forEachPgnText(const std::string& path, const PgnTextVisitor& visit,
                    const std::function<void(const std::string& name, const std::string& why)>& unreadable);

} // namespace Brantoxel::Datagen
