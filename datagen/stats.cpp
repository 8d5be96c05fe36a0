/*
 * Sums up training shards and lays the sums out as text. collectStats turns the paths into a list
 * of files, reads each shard whole, and feeds its unpacked records one by one to DataStats::add.
 * statsText then works from those sums alone. Trouble with a file goes on the problems list and
 * does not stop the count.
 */
#include "datagen/stats.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace Brantoxel::Datagen {

namespace fs = std::filesystem;

namespace {

// A path that is no directory is taken as it stands, whatever its name, so a missing file shows up
// later as unreadable. Directories are searched one level deep. Sorting gives a fixed order, since
// a directory lists its entries in none.
std::vector<std::string> shardFiles(const std::vector<std::string>& paths) {
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        if (!fs::is_directory(path)) {
            files.push_back(path);
            continue;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
            std::string name = entry.path().filename().string();
            if (name.rfind("shard-", 0) == 0 && entry.path().extension() == ".bin") files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string percent(uint64_t part, uint64_t whole) {
    // A whole of 0 prints as 0.0% instead of dividing by zero; 1 of 3 gives " 33.3%".
    char text[16];
    std::snprintf(text, sizeof text, "%5.1f%%", whole ? 100.0 * double(part) / double(whole) : 0.0);
    return text;
}

} // namespace

void DataStats::add(const RecordFields& record) {
    ++positions;
    ++results[record.result];
    // upper_bound finds the first edge above the score, so a score equal to an edge belongs to the
    // bin that starts there: 50 lands in bin 7 (50 .. 149), -2001 in bin 0 and 2000 in the last,
    // bin 12.
    size_t bin = std::upper_bound(std::begin(ScoreEdges), std::end(ScoreEdges), int(record.score)) - std::begin(ScoreEdges);
    ++scores[bin];
    ++pieceCounts[std::min(record.pieceCount(), 32)];
    plySum += uint64_t(record.ply);
    maxPly = std::max(maxPly, record.ply);
}

DataStats collectStats(const std::vector<std::string>& paths, std::vector<std::string>& problems) {
    DataStats stats;
    for (const std::string& file : shardFiles(paths)) {
        std::string error;
        auto shard = readShard(file, error);
        if (!shard) {
            ++stats.unreadable;
            problems.push_back(file + ": " + error);
            continue;
        }
        ++stats.shards;
        stats.games += shard->header.gameCount;
        for (const PackedRecord& r : shard->records) {
            if (auto fields = unpackRecord(r))
                stats.add(*fields);
            else {
                // One bad record ends the reading of this shard, so it is named once. Records
                // added before it stay in the sums, and the shard and its games remain counted.
                problems.push_back(file + ": a record that is no position");
                break;
            }
        }
    }
    return stats;
}

std::string statsText(const DataStats& s) {
    std::string text = "shards " + std::to_string(s.shards) + "  games " + std::to_string(s.games) + "  positions " +
                       std::to_string(s.positions);
    if (s.unreadable) text += "  unreadable shards " + std::to_string(s.unreadable);
    text += "\nresults (White's view): win " + percent(s.results[WhiteWins], s.positions) + "  draw " +
            percent(s.results[Drawn], s.positions) + "  loss " + percent(s.results[BlackWins], s.positions);
    if (s.positions) {
        char line[64];
        std::snprintf(line, sizeof line, "\nply: mean %.1f  max %d", double(s.plySum) / double(s.positions), s.maxPly);
        text += line;
    }
    text += "\nscore for the side to move (Value units; a pawn is 208):";
    for (size_t i = 0; i < DataStats::ScoreBins; ++i) {
        // Must agree with the binning in DataStats::add: bin i runs from edge i - 1 up to one
        // below edge i, so bin 6 reads "-50 .. 49".
        std::string range = i == 0 ? "< " + std::to_string(DataStats::ScoreEdges[0])
                          : i == DataStats::ScoreBins - 1
                              ? ">= " + std::to_string(DataStats::ScoreEdges[i - 1])
                              : std::to_string(DataStats::ScoreEdges[i - 1]) + " .. " +
                                    std::to_string(DataStats::ScoreEdges[i] - 1);
        char line[96];
        std::snprintf(line, sizeof line, "\n  %-14s %10llu %s", range.c_str(), (unsigned long long)s.scores[i],
                      percent(s.scores[i], s.positions).c_str());
        text += line;
    }
    text += "\npieces on the board:";
    // Starts at 2 because both kings are on the board in a legal position.
    for (int n = 2; n <= 32; ++n) {
        if (!s.pieceCounts[n]) continue;
        char line[64];
        std::snprintf(line, sizeof line, "\n  %2d %10llu %s", n, (unsigned long long)s.pieceCounts[n],
                      percent(s.pieceCounts[n], s.positions).c_str());
        text += line;
    }
    return text + "\n";
}

} // namespace Brantoxel::Datagen
