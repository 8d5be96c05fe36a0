#include "datagen/rescore.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <thread>

#include "core/platform.h"
#include "core/random.h"
#include "datagen/training_data.h"
#include "position/position.h"

namespace Brantoxel::Datagen {

namespace {

namespace fs = std::filesystem;

// The *.bin files of a directory in name order (shard names sort by first
// game), or the path itself when it names a file.
std::vector<std::string> shardPaths(const std::string& path) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return {path};
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(path, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".bin") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// A position of a held-out game is kept with probability `sample`, by a
// hash of where it lies, so the same settings keep the same positions.
bool sampled(const ShardHeader& header, uint64_t index, const RescoreSettings& s) {
    if (s.sample >= 1.0) return true;
    const uint64_t h = mixBits(mixBits(s.seed ^ mixBits(header.firstGame)) ^ index);
    return double(h >> 11) * 0x1.0p-53 < s.sample;
}

bool collect(const RescoreSettings& s, std::vector<PackedRecord>& out, RescoreSummary& summary, std::string& error) {
    for (const std::string& input : s.inputs) {
        const std::vector<std::string> files = shardPaths(input);
        if (files.empty()) {
            error = input + " holds no shard";
            return false;
        }
        for (const std::string& file : files) {
            std::optional<Shard> shard = readShard(file, error);
            if (!shard) {
                error = file + ": " + error;
                return false;
            }
            uint64_t game = 0;
            int previousPly = -1;
            for (uint64_t i = 0; i < shard->records.size(); ++i) {
                const PackedRecord& r = shard->records[i];
                if (recordPly(r) <= previousPly) ++game;
                previousPly = recordPly(r);
                if (!heldOutGame(shard->header.firstGame, game, s.heldOut)) continue;
                ++summary.heldOutPositions;
                if (sampled(shard->header, i, s)) out.push_back(r);
            }
        }
    }
    if (s.limit && out.size() > s.limit) out.resize(s.limit);
    return true;
}

// The record with its score replaced by a search of `budget`; the result,
// ply and position stay. False for a record that is no position.
bool rescore(PackedRecord& record, const RescoreSettings& s, SelfPlay::Searcher& searcher, PositionContext& owner) {
    const std::optional<RecordFields> fields = unpackRecord(record);
    if (!fields) return false;
    const std::string fen = fields->fen();
    if (Position::validateFen(fen)) return false;
    GameStatesPtr states = std::make_unique<GameStates>(1);
    Position pos;
    pos.setFromFen(fen, s.chess960, &states->back(), &owner);
    searcher.newGame();
    const SelfPlay::SearchOutcome outcome = searcher.search(pos, states, s.budget);
    const int score = std::clamp<int>(outcome.score, INT16_MIN, INT16_MAX);
    record.bytes[28] = uint8_t(score & 0xff);
    record.bytes[29] = uint8_t((score >> 8) & 0xff);
    return true;
}

void reportProgress(uint64_t done, uint64_t total, int64_t startMs) {
    const double seconds = double(Platform::nowMs() - startMs) / 1000.0;
    std::cerr << "positions " << done << " of " << total << "  " << int(double(done) / std::max(seconds, 0.001))
              << " pos/s\n";
}

} // namespace

std::optional<RescoreSummary> runRescore(const RescoreSettings& s, std::string& error) {
    RescoreSummary summary;
    std::vector<PackedRecord> records;
    if (!collect(s, records, summary, error)) return std::nullopt;
    if (records.empty()) {
        error = "no held-out position to score";
        return std::nullopt;
    }

    std::vector<uint8_t> valid(records.size(), 0);
    std::atomic<uint64_t> next{0}, done{0};
    const int64_t start = Platform::nowMs();
    auto work = [&] {
        SelfPlay::Searcher searcher(s.hashMegabytes, s.network);
        auto owner = std::make_unique<PositionContext>();
        for (uint64_t i; (i = next.fetch_add(1)) < records.size();) {
            valid[i] = rescore(records[i], s, searcher, *owner);
            const uint64_t finished = done.fetch_add(1) + 1;
            if (!s.quiet && finished % 1000 == 0) reportProgress(finished, records.size(), start);
        }
    };
    std::vector<std::thread> workers;
    for (size_t t = 0; t < std::max<size_t>(1, s.threads); ++t) workers.emplace_back(work);
    for (std::thread& w : workers) w.join();

    std::vector<PackedRecord> kept;
    for (size_t i = 0; i < records.size(); ++i)
        if (valid[i]) kept.push_back(records[i]);
    // The positions were sampled apart, so nothing of a game's order is left
    // to count games by: the header counts one a position.
    if (!writeShard(s.outPath, 0, kept.size(), s.seed, kept)) {
        error = "cannot write " + s.outPath;
        return std::nullopt;
    }
    summary.positions = kept.size();
    return summary;
}

} // namespace Brantoxel::Datagen
