// Damaged copies of real tables. Whatever a file claims, probing must not
// crash or read outside the mapping (the sanitizer build catches the latter),
// a table whose structure fails a check must say so on stderr and fail its
// probes, and the probed position must come back unchanged.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/random.h"
#include "tablebases/probe.h"
#include "tablebases/registry.h"
#include "tablebases/table_files.h"

using namespace Brantoxel;
using namespace Brantoxel::Tablebases;
using Testing::ScratchDir;

namespace {

// Material of a FEN as "white v black", each side strongest first.
std::string materialOf(const std::string& fen) {
    std::string white, black;
    for (char c : fen.substr(0, fen.find(' ')))
        if (std::isalpha(static_cast<unsigned char>(c))) (std::isupper(static_cast<unsigned char>(c)) ? white : black) += char(std::toupper(c));
    auto strongestFirst = [](std::string s) {
        std::sort(s.begin(), s.end(), [](char a, char b) {
            return std::string_view("KQRBNP").find(a) < std::string_view("KQRBNP").find(b);
        });
        return s;
    };
    return strongestFirst(white) + "v" + strongestFirst(black);
}

std::vector<std::string> positionsOf(const std::string& code) {
    std::string mirrored = code.substr(code.find('v') + 1) + "v" + code.substr(0, code.find('v'));
    std::vector<std::string> fens;
    for (const auto& v : Testing::readTableVectors(Testing::TableDir + "/vectors.tsv")) {
        std::string m = materialOf(v.fen);
        if ((m == code || m == mirrored) && fens.size() < 12) fens.push_back(v.fen);
    }
    return fens;
}

// Configurations chosen to cover the layouts: pawnless with and without a
// unique piece, pawns on one side, pawns on both sides, distance tables with
// and without a value map.
const std::vector<std::string> Subjects = {"KQvKR", "KRRvK", "KBPvK", "KPvKP"};

struct Damaged {
    ScratchDir dir;
    std::string file;
    std::vector<std::string> fens;
};

// Writes `bytes` under the real name into a scratch directory searched before
// the good copy, probes every position both ways and returns what stderr got.
std::string probeWith(const Damaged& d, const std::vector<uint8_t>& bytes, int* failures = nullptr) {
    Testing::writeBytes(d.dir.file(d.file), bytes);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    loadTablebases(d.dir.path() + ":" + Testing::TableDir);
    int failed = 0;
    for (const std::string& fen : d.fens) {
        Testing::ProbePosition p(fen);
        ProbeOutcome wdlOutcome, dtzOutcome;
        int wdl = queryWdl(p.pos, wdlOutcome);
        int dtz = queryDtz(p.pos, dtzOutcome);
        EXPECT_TRUE(wdl >= Loss && wdl <= Win) << fen;
        EXPECT_EQ(p.pos.toFen(), fen);
        failed += wdlOutcome == ProbeFailed || dtzOutcome == ProbeFailed;
        (void)dtz;
    }
    testing::internal::GetCapturedStdout();
    if (failures) *failures = failed;
    return testing::internal::GetCapturedStderr();
}

template <typename Damage>
void forEverySubject(Damage damage) {
    for (const std::string& code : Subjects)
        for (const char* ext : {".rtbw", ".rtbz"}) {
            Damaged d;
            d.file = code + ext;
            d.fens = positionsOf(code);
            ASSERT_FALSE(d.fens.empty()) << code;
            SCOPED_TRACE(d.file);
            damage(d, Testing::readBytes(Testing::TableDir + "/" + d.file));
        }
}

} // namespace

TEST(DamagedTable, WrongMagicIsReportedAndFailsProbes) {
    forEverySubject([](const Damaged& d, std::vector<uint8_t> bytes) {
        bytes[0] ^= 1;
        int failures = 0;
        std::string errors = probeWith(d, bytes, &failures);
        EXPECT_NE(errors.find("Corrupted table in file " + d.dir.file(d.file)), std::string::npos);
        EXPECT_GT(failures, 0);
    });
}

TEST(DamagedTable, TruncatedCopiesAreRejectedOrReadSafely) {
    forEverySubject([](const Damaged& d, const std::vector<uint8_t>& bytes) {
        // Lengths that still pass the size test (16 modulo 64).
        size_t blocks = bytes.size() / 64;
        for (size_t keep : {size_t(1), size_t(2), size_t(4), blocks / 2, blocks - 1}) {
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(64 * keep + 16));
            int failures = 0;
            std::string errors = probeWith(d, cut, &failures);
            // A header cut short cannot be parsed.
            if (keep <= 2) {
                EXPECT_NE(errors.find("Corrupted table in file"), std::string::npos) << keep;
                EXPECT_GT(failures, 0);
            }
        }
    });
}

TEST(DamagedTable, EveryHeaderByteFlippedReadsSafely) {
    forEverySubject([](const Damaged& d, const std::vector<uint8_t>& bytes) {
        for (size_t at = 4; at < std::min<size_t>(bytes.size(), 160); ++at) {
            std::vector<uint8_t> flipped = bytes;
            flipped[at] ^= uint8_t(1 << (at % 8));
            probeWith(d, flipped);
        }
    });
}

TEST(DamagedTable, RandomBitFlipsReadSafely) {
    RandomGenerator rng(20240607);
    forEverySubject([&](const Damaged& d, const std::vector<uint8_t>& bytes) {
        for (int round = 0; round < 12; ++round) {
            std::vector<uint8_t> flipped = bytes;
            for (int i = 0; i < 16; ++i) {
                size_t at = 4 + size_t(rng.next() % (bytes.size() - 4));
                flipped[at] ^= uint8_t(1 << (rng.next() % 8));
            }
            probeWith(d, flipped);
        }
    });
}

TEST(DamagedTable, SymmetricPawnDistanceTableStoringBlackToMoveIsRejected) {
    Damaged d;
    d.file = "KPvKP.rtbz";
    // Won for White, each side to move, with no capture or pawn move at hand:
    // the distance has to come from the table, or from the replies. Pawns
    // on the h-file, so the first section is the one read.
    d.fens = {"8/8/7p/7P/8/3K4/8/k7 w - - 0 1", "8/8/7p/5K1P/8/8/8/k7 b - - 0 1"};
    std::vector<uint8_t> bytes = Testing::readBytes(Testing::TableDir + "/" + d.file);
    // The first section's flags follow the flag byte and four files' orders
    // and piece lists (2 + 4 bytes each), rounded up to an even offset.
    constexpr size_t FirstSectionFlags = 30;
    ASSERT_EQ(bytes[FirstSectionFlags] & TableSection::StoresBlackToMove, 0);
    bytes[FirstSectionFlags] |= TableSection::StoresBlackToMove;
    int failures = 0;
    std::string errors = probeWith(d, bytes, &failures);
    EXPECT_EQ(errors, "Corrupted table in file " + d.dir.file(d.file) + "\n");
    EXPECT_EQ(failures, 2);
}
