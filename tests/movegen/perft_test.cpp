/*
 * Compares move-path counts with the numbers stored in suite files, then checks what an
 * interrupted count reports. readSuite turns the text into positions with their expected counts,
 * and checkSuite sets up each one, counts the depths inside its window and returns how many
 * comparisons it made. The suite tests require that number to be above zero, so a data file that
 * is missing or empty fails instead of passing with nothing compared.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "movegen/perft.h"
#include "search/thread.h"

using namespace Brantoxel;

namespace {

struct PerftLine {
    std::string fen;
    std::vector<std::pair<int, uint64_t>> counts;  // (depth, move paths)
};

std::vector<PerftLine> readSuite(const std::string& name) {
    std::ifstream in(std::string(BRANTOXEL_TEST_DATA) + "/perft/" + name);
    std::vector<PerftLine> lines;
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty()) continue;
        PerftLine line;
        size_t semi = text.find(';');
        line.fen = text.substr(0, semi);
        // Without a semicolon the whole line is the FEN and no counts follow. Otherwise the rest
        // starts at the semicolon and each depth is read from a field's third character on: ";D3
        // 8902" gives the pair (3, 8902).
        std::istringstream rest(semi == std::string::npos ? "" : text.substr(semi));
        std::string field;
        uint64_t count;
        while (rest >> field >> count) line.counts.emplace_back(std::stoi(field.substr(2)), count);
        lines.push_back(line);
    }
    return lines;
}

// Checks every listed depth within [minDepth, maxDepth]; returns how many.
int checkSuite(const std::string& name, bool chess960, int minDepth, int maxDepth) {
    Thread thread;
    int checked = 0;
    for (const PerftLine& line : readSuite(name)) {
        // The position works on this record through its address, so the record must live as long
        // as the position is used.
        PlyState root;
        Position pos;
        pos.setFromFen(line.fen, chess960, &root, &thread.positionContext);
        for (auto [depth, expected] : line.counts) {
            if (depth < minDepth || depth > maxDepth) continue;
            EXPECT_EQ(countMovePaths(pos, depth), expected) << line.fen << " depth " << depth;
            ++checked;
        }
        EXPECT_EQ(pos.toFen(), Position().setFromFen(line.fen, chess960, &root, nullptr).toFen());
    }
    return checked;
}

} // namespace

TEST(Perft, StandardSuiteToDepthFour) { EXPECT_GT(checkSuite("standard.epd", false, 1, 4), 0); }
TEST(Perft, RandomSuiteToDepthFour) { EXPECT_GT(checkSuite("random.epd", false, 1, 4), 0); }
TEST(Perft, Chess960SuiteToDepthFour) { EXPECT_GT(checkSuite("chess960.epd", true, 1, 4), 0); }

// Deep counts take seconds even optimised; the sanitizer run skips them.
TEST(PerftSlow, StandardSuiteBeyondDepthFour) { EXPECT_GT(checkSuite("standard.epd", false, 5, 99), 0); }

// A stopped count hands over only the root moves it counted whole, and its
// total is theirs; the position is left as it was.
TEST(Perft, StopLeavesOutTheMovesNotCountedWhole) {
    Thread thread;
    PlyState root;
    Position pos;
    pos.setFromFen(StartFen, false, &root, &thread.positionContext);
    const Key key = pos.key();

    // Stopped before the first root move, after five, and after the last. With 20 the flag does go
    // up, but nothing is left to count, so the result must not read as stopped.
    for (size_t stopAfter : {size_t(0), size_t(5), size_t(20)}) {
        std::atomic<bool> stop{stopAfter == 0};
        std::vector<uint64_t> counts;
        PerftCount count = perft(
            pos, 3,
            [&](Move, uint64_t paths) {
                counts.push_back(paths);
                if (counts.size() == stopAfter) stop = true;
            },
            stop);
        EXPECT_EQ(count.rootMoves, 20u);
        EXPECT_EQ(count.counted, stopAfter) << stopAfter;
        EXPECT_EQ(count.stopped(), stopAfter < 20) << stopAfter;
        EXPECT_EQ(counts.size(), stopAfter);
        uint64_t sum = 0;
        for (uint64_t c : counts) sum += c;
        EXPECT_EQ(count.nodes, sum);
        EXPECT_EQ(pos.key(), key);
    }
    EXPECT_EQ(pos.toFen(), StartFen);
}
