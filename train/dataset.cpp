/*
 * Turns shard files into two in-memory record lists and draws samples and orders from them.
 * loadDataset lists the files, reserves space from their sizes, then reads each shard and lets
 * addShard sort its games into training or validation. An index means something only for a fixed
 * list, so filtering with dropDistantScores belongs before epochOrder.
 */
#include "dataset.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <numeric>

#include "core/random.h"
#include "loss.h"

namespace Brantoxel::Train {

namespace {

void addShard(const Datagen::Shard& shard, double validationFraction, Dataset& dataset) {
    uint64_t game = 0;
    int previousPly = -1;
    Sample sample;
    for (const Record& r : shard.records) {
        // A ply that fails to rise marks the next game: plies 10, 14, 8, 9 give games 0, 0, 1, 1.
        // The test runs before decoding, so rejected records still keep the game count in step.
        if (Datagen::recordPly(r) <= previousPly) ++game;
        previousPly = Datagen::recordPly(r);
        if (!decodeRecord(r, sample)) {
            ++dataset.rejected;
            continue;
        }
        (Datagen::heldOutGame(shard.header.firstGame, game, validationFraction) ? dataset.validation : dataset.training).push_back(r);
    }
    dataset.games += shard.records.empty() ? 0 : game + 1;
}

} // namespace

bool loadDataset(const std::vector<std::string>& paths, double validationFraction, Dataset& dataset,
                 std::string& error) {
    std::vector<std::string> files;
    for (const std::string& path : paths)
        for (const std::string& file : shardFiles(path)) files.push_back(file);
    // Reserved up front: growing a vector of a hundred million records by
    // doubling would need twice their memory for a moment.
    uint64_t total = 0;
    for (const std::string& file : files) {
        std::error_code ec;
        const uint64_t bytes = std::filesystem::file_size(file, ec);
        if (!ec && bytes > Datagen::ShardHeaderBytes)
            total += (bytes - Datagen::ShardHeaderBytes) / Datagen::RecordBytes;
    }
    dataset.training.reserve(total);
    // Whole games are held out, so the share can overshoot the fraction; a fifth more plus 1024
    // leaves room. A million records at 0.05 reserve about 61,000.
    dataset.validation.reserve(size_t(double(total) * validationFraction * 1.2) + 1024);

    for (const std::string& file : files) {
        const std::optional<Datagen::Shard> shard = Datagen::readShard(file, error);
        if (!shard) {
            error = file + ": " + error;
            return false;
        }
        addShard(*shard, validationFraction, dataset);
        ++dataset.shards;
    }
    if (dataset.training.empty() && dataset.validation.empty()) {
        error = "no positions found";
        return false;
    }
    // epochOrder hands out 32-bit indices into the training list.
    if (dataset.training.size() >= (uint64_t(1) << 32)) {
        error = "more than 2^32 positions: split the data into several runs";
        return false;
    }
    return true;
}

// The bound itself is kept: with 1000, scores of +-1000 stay and 1001 goes. The remaining records
// keep their order.
size_t dropDistantScores(std::vector<Record>& records, int bound) {
    return std::erase_if(records, [bound](const Record& r) { return std::abs(Datagen::recordScore(r)) > bound; });
}

std::vector<std::string> shardFiles(const std::string& path) {
    namespace fs = std::filesystem;
    if (!fs::is_directory(path)) return {path};
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(path))
        if (entry.is_regular_file() && entry.path().extension() == ".bin") files.push_back(entry.path().string());
    // Directory iteration has no specified order; sorting makes record indices, and so a resumed
    // epoch, repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

// Enough positions to pin the fitted scale to a few units.
constexpr size_t ScaleFitPositions = 250'000;

float fittedScale(const std::vector<Record>& records) {
    std::vector<Sample> samples(std::min(records.size(), ScaleFitPositions));
    // With 1,000,000 records the stride is 4, so records 0, 4, 8 and so on are decoded. The list
    // must not be empty, since the stride divides by the sample count.
    const size_t stride = records.size() / samples.size();
    for (size_t i = 0; i < samples.size(); ++i) decodeRecord(records[i * stride], samples[i]);
    return fitScoreScale(samples.data(), samples.size());
}

std::vector<uint32_t> epochOrder(size_t count, uint64_t seed, int epoch) {
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::mt19937_64 random(mixBits(seed) ^ uint64_t(epoch));
    // A Fisher-Yates shuffle from the back. The standard fixes the output of mt19937_64 but not
    // how std::shuffle uses it, so the explicit loop gives the same order with any library.
    for (size_t i = count; i > 1; --i) std::swap(order[i - 1], order[random() % i]);
    return order;
}

} // namespace Brantoxel::Train
