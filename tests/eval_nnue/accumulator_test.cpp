/*
 * Checks the network's feature accumulators, which are kept per ply and per perspective, against
 * values recomputed from scratch by a reference. Line plays and takes back moves on a position
 * whose PlyState records hold those accumulators. Random walks compare incremental updates with
 * the reference for each backend and two networks. The later tests overwrite a computed ply with
 * junk and see whether it shows up afterwards, which tells an incremental update from a refresh.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>

#include "core/random.h"
#include "eval/nnue/accumulator.h"
#include "eval/nnue/simd/simd.h"
#include "movegen/movegen.h"
#include "search/thread.h"
#include "support/backends.h"
#include "support/network_builder.h"
#include "support/network_reference.h"
#include "uci/text.h"

using namespace Brantoxel;
using namespace Brantoxel::Eval::NNUE;
using namespace Brantoxel::Testing;

namespace {

std::unique_ptr<Network> parsedNetwork(const std::string& bytes) {
    std::istringstream in(bytes);
    return readNetwork(in);
}

// The static network is parsed on the first call and shared by later ones, so the returned
// reference stays valid for the tests.
const Network& randomDenseNetwork() {
    static const std::unique_ptr<Network> net = parsedNetwork(makeNetworkFile(11));
    return *net;
}

const Network& wrappingDenseNetwork() {
    static const std::unique_ptr<Network> net = parsedNetwork(makeNetworkFile(12, wrappingRanges()));
    return *net;
}

// A position that plays and takes back moves the way a search does, with
// records that never move.
struct Line {
    Thread thread;
    // Adding and removing at the end of a deque leaves the other elements where they are, so the
    // pointers the position keeps into earlier records stay good; a growing vector would break
    // them. The first record is the root, so there is one more record than moves.
    std::deque<PlyState> records{1};
    std::vector<Move> moves;  // MoveNull for a null move
    Position pos;

    Line(const std::string& fen, bool chess960) {
        pos.setFromFen(fen, chess960, &records.back(), &thread.positionContext);
    }

    void play(Move m) {
        records.emplace_back();
        if (m == MoveNull)
            pos.doNullMove(records.back());
        else
            pos.doMove(m, records.back());
        moves.push_back(m);
    }
    // The text is read against the current position, so moves must be given in playing order. When
    // it names no legal move the assertion returns before anything is played.
    void play(const std::string& text) {
        Move m = text == "0000" ? MoveNull : textToMove(pos, text);
        ASSERT_NE(m, MoveNone) << text << " in " << pos.toFen();
        play(m);
    }
    // Needs at least one move played. The position is undone before its record is popped, because
    // it still uses that record until then.
    void takeBack() {
        if (moves.back() == MoveNull)
            pos.undoNullMove();
        else
            pos.undoMove(moves.back());
        moves.pop_back();
        records.pop_back();
    }
    // Index 0 is the starting position and index i the position after i moves.
    PlyState& ply(size_t i) { return records[i]; }
};

void expectMatchesReference(const Position& pos, const Network& net, const std::string& context) {
    int16_t expected[2][256];
    referenceAccumulator(pos, *net.transform, expected);
    const FeatureAccumulator& acc = pos.state()->accumulator;
    for (Color c : {White, Black}) {
        // The state is checked first, since values not marked Computed mean nothing. These
        // assertions only leave this helper, so loops calling it test HasFatalFailure() to stop.
        ASSERT_EQ(acc.state[c], Computed) << context;
        ASSERT_EQ(0, memcmp(acc.values[c], expected[c], sizeof expected[c]))
            << "perspective " << c << " after " << context << " at " << pos.toFen();
    }
}

struct Coverage {
    int captures = 0, enPassant = 0, quietPromotions = 0, capturePromotions = 0, castlings = 0,
        kingMoves = 0, nullMoves = 0;
};

// Prefers the rarer kinds of move so a few hundred plies meet all of them.
Move pickMove(const Position& pos, RandomGenerator& random) {
    std::vector<Move> all, special;
    for (const ScoredMove& sm : LegalMoveList(pos)) {
        all.push_back(sm.move);
        if (moveKind(sm.move) != NormalMove || pos.isCapture(sm.move)) special.push_back(sm.move);
    }
    if (all.empty()) return MoveNone;
    // When special moves exist, a third of the picks come from them alone and the rest from the
    // full list, which contains them too. With 2 special moves out of 30 the chance of a special
    // one is 1/3 + 2/3 x 2/30, about 38%.
    const std::vector<Move>& from = !special.empty() && random.next() % 3 == 0 ? special : all;
    return from[random.next() % from.size()];
}

// Call before playing the move, as it looks up the piece on the board. A null move has none and
// returns early. The counters are independent, so one move may raise several.
void tally(const Position& pos, Move m, Coverage& seen) {
    if (m == MoveNull) return void(seen.nullMoves++);
    seen.captures += pos.isCapture(m);
    seen.enPassant += moveKind(m) == EnPassantMove;
    seen.castlings += moveKind(m) == CastlingMove;
    seen.kingMoves += typeOf(pos.movedPiece(m)) == King;
    if (moveKind(m) == PromotionMove) (pos.isCapture(m) ? seen.capturePromotions : seen.quietPromotions)++;
}

// A random walk through the tree: moves, null moves and take-backs, with
// evaluations at random plies so that walks back over several plies, over
// null moves and onto plies computed earlier all happen.
template <class B>
void randomWalk(const std::string& fen, bool chess960, const Network& net, uint64_t seed, Coverage& seen) {
    Line line(fen, chess960);
    RandomGenerator random(seed);
    for (int step = 0; step < 120; ++step) {
        // About 20% take-backs, 8% null moves and 72% moves. At the root a take-back is
        // impossible, so a roll of 5 falls through to the null move, or to a normal move in check.
        // Null moves are barred in check and directly after another.
        uint64_t r = random.next() % 100;
        if (r < 20 && !line.moves.empty()) {
            line.takeBack();
        } else if (r < 28 && !line.pos.inCheck() && (line.moves.empty() || line.moves.back() != MoveNull)) {
            tally(line.pos, MoveNull, seen);
            line.play(MoveNull);
        } else {
            Move m = pickMove(line.pos, random);
            if (m == MoveNone) {
                // Mate or stalemate: at the root there is nothing left to walk, elsewhere the walk
                // steps back one ply and skips this step's comparison.
                if (line.moves.empty()) return;
                line.takeBack();
                continue;
            }
            tally(line.pos, m, seen);
            line.play(m);
        }
        // Comparing on a third of the steps leaves plies without computed values in between, so an
        // update has to reach back over several of them.
        if (random.next() % 3 == 0) {
            updateAccumulator<B>(line.pos, White, *net.transform);
            updateAccumulator<B>(line.pos, Black, *net.transform);
            expectMatchesReference(line.pos, net, "step " + std::to_string(step) + " of " + fen);
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

std::vector<std::pair<std::string, bool>> walkStarts() {
    std::vector<std::pair<std::string, bool>> starts;
    std::ifstream in(std::string(BRANTOXEL_TEST_DATA) + "/nnue/positions.fen");
    int n = 0;
    // Takes the first non-empty line and each fourth one after it; blank lines do not advance the
    // counter.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && n++ % 4 == 0) starts.emplace_back(line, false);
    for (const char* fen : {"rnkrqbbn/pppppppp/8/8/8/8/PPPPPPPP/RNKRQBBN w DAda - 0 1",
                            "nrbbqnkr/pppppppp/8/8/8/8/PPPPPPPP/NRBBQNKR w HBhb - 0 1",
                            "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1",
                            "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1",
                            "6kr/pppppppp/8/8/8/8/PPPPPPPP/6KR w Hh - 0 1",     // the king stays
                            "4kr2/pppppppp/8/8/8/8/PPPPPPPP/4KR2 w Ff - 0 1"})  // the rook stays
        starts.emplace_back(fen, true);
    starts.emplace_back("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false);
    // Both sides have pawns one step from promotion next to enemy knights, so quiet and capturing
    // promotions are available from the first ply.
    starts.emplace_back("n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", false);
    return starts;
}

template <class B>
void expectIncrementalEqualsRefresh() {
    // Shared by all walks of one backend, so the totals are checked once at the end; a single walk
    // need not meet each kind of move. Seeds count up from 1, which keeps a failure repeatable.
    Coverage seen;
    uint64_t seed = 1;
    for (const auto& [fen, chess960] : walkStarts()) {
        for (const Network* net : {&randomDenseNetwork(), &wrappingDenseNetwork()}) {
            randomWalk<B>(fen, chess960, *net, seed++, seen);
            if (testing::Test::HasFatalFailure()) return;
        }
    }
    // The walks must have met every kind of change the update handles.
    EXPECT_GT(seen.captures, 0);
    EXPECT_GT(seen.enPassant, 0);
    EXPECT_GT(seen.quietPromotions, 0);
    EXPECT_GT(seen.capturePromotions, 0);
    EXPECT_GT(seen.castlings, 0);
    EXPECT_GT(seen.kingMoves, 0);
    EXPECT_GT(seen.nullMoves, 0);
}

// Overwrites a computed ply's values for one perspective, so that whatever
// is later derived from that ply shows it.
void poison(PlyState& ply, Color c) { std::memset(ply.accumulator.values[c], 0x5A, sizeof ply.accumulator.values[c]); }

// Returns a result instead of asserting, because the tests below expect a mismatch in some cases.
bool matchesReference(const Position& pos, const Network& net, Color c) {
    int16_t expected[2][256];
    referenceAccumulator(pos, *net.transform, expected);
    return memcmp(pos.state()->accumulator.values[c], expected[c], sizeof expected[c]) == 0;
}

class Accumulator : public testing::Test {};

} // namespace

// The typed suite repeats the walks for each backend type. The tests on the plain fixture look at
// which plies are used and written.
template <class B>
class AccumulatorBackend : public Accumulator {};
TYPED_TEST_SUITE(AccumulatorBackend, AllBackendTypes, BackendName);

TYPED_TEST(AccumulatorBackend, IncrementalEqualsRefresh) { expectIncrementalEqualsRefresh<TypeParam>(); }

TEST_F(Accumulator, OwnKingMoveRefreshesOnlyThatPerspective) {
    const Network& net = randomDenseNetwork();
    Line line("r3k2r/pppq1ppp/2n2n2/3pp3/3PP3/2N2N2/PPPQ1PPP/R3K2R w KQkq - 0 1", false);
    struct Case {
        const char* move;
        bool whiteRefreshed, blackRefreshed;
    };
    // Before each move the current ply is poisoned: a perspective that is
    // then updated inherits the poison, a refreshed one does not.
    const Case cases[] = {
        {"e1g1", true, false}, {"e8c8", false, true}, {"f3e5", false, false},
        {"c8b8", false, true}, {"g1h1", true, false},
    };
    updateAccumulators(line.pos, *net.transform);
    for (const Case& c : cases) {
        // Poisoning changes the values but not the state, so this ply still counts as Computed and
        // remains a base for the next update.
        PlyState& before = *line.pos.state();
        poison(before, White);
        poison(before, Black);
        line.play(c.move);
        updateAccumulators(line.pos, *net.transform);
        // After e1g1 White's own king has moved, so White is rebuilt and matches, while Black is
        // derived from the poisoned ply and does not. After f3e5 neither king has moved and both
        // mismatch.
        EXPECT_EQ(matchesReference(line.pos, net, White), c.whiteRefreshed) << c.move;
        EXPECT_EQ(matchesReference(line.pos, net, Black), c.blackRefreshed) << c.move;
        // Leave a correct ply behind for the next case.
        line.pos.state()->accumulator.state[White] = line.pos.state()->accumulator.state[Black] = RefreshRequired;
        // The mark set above makes this call rebuild both perspectives from the board, not from
        // the poisoned ply.
        updateAccumulators(line.pos, *net.transform);
    }
}

TEST_F(Accumulator, UpdateWritesThePlyAfterTheComputedOneAndTheCurrentOne) {
    const Network& net = randomDenseNetwork();
    Line line(StartFen, false);
    updateAccumulators(line.pos, *net.transform);
    for (const char* m : {"e2e4", "e7e5", "g1f3", "b8c6"}) line.play(m);
    // Ply 0 is the last computed one, so this fills ply 1 and the current ply 4 and leaves plies 2
    // and 3 alone.
    updateAccumulators(line.pos, *net.transform);
    expectMatchesReference(line.pos, net, "four moves");
    for (Color c : {White, Black}) {
        EXPECT_EQ(line.ply(1).accumulator.state[c], Computed);
        EXPECT_EQ(line.ply(2).accumulator.state[c], NotComputed);
        EXPECT_EQ(line.ply(3).accumulator.state[c], NotComputed);
    }
    // Back at the first move's ply, its values are already the right ones.
    for (int i = 0; i < 3; ++i) line.takeBack();
    // Four moves less three is ply 1. No update runs in between, so this reads the values stored
    // by the earlier call.
    expectMatchesReference(line.pos, net, "taking back three moves");
}

TEST_F(Accumulator, WalkBackGivesUpWhenMoreRowsThanARefreshWouldAdd) {
    const Network& net = randomDenseNetwork();
    struct Case {
        const char* fen;
        std::vector<const char*> moves;
        bool incremental;
    };
    // Budget = non-king pieces; each ply walked costs its change count + 1
    // (a null move has none). Only the white perspective is looked at.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", {"a1a2"}, false},                // 1 - 2 < 0
        {"4k3/8/8/8/8/8/8/RR2K3 w - - 0 1", {"a1a2"}, true},                // 2 - 2 = 0
        {"4k3/8/8/8/8/8/8/RR2K3 w - - 0 1", {"a1a2", "e8d8"}, false},       // 2 - 2 - 2 < 0
        {"4k3/p7/8/8/8/8/P7/RR2K3 w - - 0 1", {"0000", "e8d8"}, true},      // 4 - 1 - 2 >= 0
        {"4k3/p7/8/8/8/8/P7/RR2K3 w - - 0 1", {"b1b2", "e8d8", "a1b1"}, false},  // 4 - 6 < 0
    };
    for (const Case& c : cases) {
        Line line(c.fen, false);
        updateAccumulators(line.pos, *net.transform);
        // Only the root is poisoned and only for White. The e8d8 moves are by the other king, so
        // for White they are ordinary changes that cost budget and do not force a refresh.
        poison(*line.pos.state(), White);
        for (const char* m : c.moves) line.play(m);
        updateAccumulator<Simd::Native>(line.pos, White, *net.transform);
        // A mismatch means the poison was carried forward, so the walk back reached the root; a
        // match means the values were rebuilt.
        EXPECT_EQ(!matchesReference(line.pos, net, White), c.incremental) << c.fen;
    }
}
