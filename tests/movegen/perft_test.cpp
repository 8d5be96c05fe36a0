#include <gtest/gtest.h>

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
