/*
 * Checks which moves a MoveOrderer serves and in what order, first against literal move lists on
 * small positions, then against the move generators on random ones. A test sets up a Board, writes
 * a few entries into zeroed Tables, builds an orderer from both and drains it until it returns
 * MoveNone. The history entries are written before the orderer that depends on them is built,
 * because it gets pointers into the tables rather than a copy made by the test. The random test
 * compares multisets, so it proves that no move is lost or repeated and leaves exact order to the
 * literal lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "movegen/move_orderer.h"
#include "search/thread.h"
#include "uci/text.h"

using namespace Brantoxel;

namespace {

// Black pawns on a6, b5 and d5: the knight and the queen each win the loose
// d5 pawn and lose material on the defended b5 one.
constexpr const char* TwoTargets = "4k3/8/p7/1p1p4/8/1QN5/8/6K1 w - - 0 1";

// The record is handed to setFromFen by address, so it is kept beside the position and lives as
// long as it does.
struct Board {
    PlyState record;
    Position pos;
    explicit Board(const std::string& fen) { pos.setFromFen(fen, false, &record, nullptr); }
    // An unreadable text is reported but does not stop the test: the ASSERT macros return from a
    // void function, and this one has to return a move.
    Move move(const std::string& text) const {
        Move m = textToMove(pos, text);
        EXPECT_NE(m, MoveNone) << text;
        return m;
    }
};

// Zeroed history tables; the follow-up pointers name one zeroed table.
struct Tables {
    // The tables sit behind a pointer, so the raw addresses stored in followUps do not depend on
    // where the Tables object itself lies.
    std::unique_ptr<HistoryTables> h = std::make_unique<HistoryTables>();
    const PieceDestHistory* followUps[6];
    Tables() {
        h->reset();
        const PieceDestHistory* zero = &h->followUpHistory[0][0][WhitePawn][SqA1];
        // Slots 0, 1, 3 and 5 share one table, so a value written there can count through several
        // slots at once; slots 2 and 4 stay null. A test that wants a value in a single slot has
        // to swap in another table with setFollowUp.
        const PieceDestHistory* ups[6] = {zero, zero, nullptr, zero, nullptr, zero};
        std::copy(ups, ups + 6, followUps);
    }
    void setFollowUp(int index, PieceDestHistory* table) { followUps[index] = table; }
};

struct Replies {
    Move killers[2] = {MoveNone, MoveNone};
    Move counter = MoveNone;
};

// The default ply of 10 is past the early plies, so earlyPlyHistory has no influence unless a test
// passes a ply below 4. The tables come in by reference, which keeps the addresses passed on here
// valid after the return.
MoveOrderer mainOrderer(const Position& pos, Tables& t, Move hash, Depth depth = 5, Replies r = {}, int ply = 10) {
    return MoveOrderer(pos, hash, depth, &t.h->fromToHistory, &t.h->earlyPlyHistory, &t.h->captureHistory,
                       t.followUps, r.counter, r.killers, ply);
}

std::vector<std::string> texts(const std::vector<Move>& moves) {
    std::vector<std::string> out;
    for (Move m : moves) out.push_back(moveText(m, false));
    return out;
}

// Stops at the first MoveNone, which converts to false. The orderer keeps its place between calls,
// so a test can take some moves by hand and drain the rest with another omitQuiets value.
std::vector<Move> drain(MoveOrderer& orderer, bool omitQuiets = false) {
    std::vector<Move> out;
    while (Move m = orderer.selectNext(omitQuiets)) out.push_back(m);
    return out;
}

std::vector<std::string> serve(MoveOrderer& orderer, bool omitQuiets = false) { return texts(drain(orderer, omitQuiets)); }

// generateMoves returns the end of what it wrote, and that has to be stored in last before begin()
// and end() describe the list.
template <MoveCategory Category>
std::vector<Move> generated(const Position& pos) {
    MoveArray list;
    list.last = generateMoves<Category>(pos, list.moves);
    return std::vector<Move>(list.begin(), list.end());
}

// An empty string gives an empty list, which the tables below use for "no move is served".
std::vector<std::string> split(const std::string& words) {
    std::istringstream in(words);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The quiet moves in generation order, without the given ones.
std::vector<std::string> quietsWithout(const Position& pos, const std::vector<std::string>& left) {
    std::vector<std::string> out;
    for (const std::string& m : texts(generated<QuietMoves>(pos)))
        if (std::find(left.begin(), left.end(), m) == left.end()) out.push_back(m);
    return out;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(MoveOrderer, MainSequenceStageByStage) {
    Board b(TwoTargets);
    Tables t;
    Replies r;
    r.killers[0] = b.move("g1h2");
    r.killers[1] = b.move("c3e4");
    r.counter = b.move("b3c2");
    // 500 and 200 lift these two quiet moves above the others, which score 0 and therefore keep
    // their generation order. The killers and the counter move come before even the 500, because
    // replies have a stage of their own.
    t.h->fromToHistory[White][moveFromTo(b.move("g1f2"))] = 500;
    t.h->fromToHistory[White][moveFromTo(b.move("b3a4"))] = 200;

    MoveOrderer o = mainOrderer(b.pos, t, MoveNone, 5, r);
    // The replies and the two scored moves are left out of the generated rest because each of them
    // was already served earlier. The losing captures on b5 close the list, behind quiet moves
    // that score nothing.
    auto expected = concat(split("c3d5 b3d5 g1h2 c3e4 b3c2 g1f2 b3a4"),
                           quietsWithout(b.pos, split("g1h2 c3e4 b3c2 g1f2 b3a4")));
    expected = concat(expected, split("c3b5 b3b5"));
    EXPECT_EQ(serve(o), expected);
    EXPECT_EQ(o.selectNext(false), MoveNone);  // stays exhausted
    EXPECT_EQ(o.stage(), StageLosingCaptures);
}

TEST(MoveOrderer, CaptureHistoryBreaksEqualVictims) {
    Board b(TwoTargets);
    Tables t;
    // Indexed by moving piece, target square and captured type. All four captures take a pawn, so
    // history alone decides: on d5 the queen's 300 beats the knight's 0, and on b5 the queen's 0
    // beats the knight's -300. The losing captures are thus ordered by score too, not just set
    // aside.
    t.h->captureHistory[WhiteQueen][SqD5][Pawn] = 300;
    t.h->captureHistory[WhiteKnight][SqB5][Pawn] = -300;
    MoveOrderer o = mainOrderer(b.pos, t, MoveNone);
    auto served = serve(o);
    ASSERT_GE(served.size(), 2u);
    EXPECT_EQ(served[0], "b3d5");
    EXPECT_EQ(served[1], "c3d5");
    EXPECT_EQ(std::vector<std::string>(served.end() - 2, served.end()), split("b3b5 c3b5"));
}

TEST(MoveOrderer, WinningCapturesMayLoseALittleOnValuableVictims) {
    // The knight on e5 is defended by a pawn. Bishop takes knight loses 44,
    // within the 315 a knight victim allows; rook takes knight loses 495.
    Board b("4k3/8/3p4/4n3/8/6B1/8/4R1K1 w - - 0 1");
    Tables t;
    MoveOrderer o = mainOrderer(b.pos, t, MoveNone);
    auto served = serve(o);
    // Coming first puts the bishop's capture ahead of every quiet move, and coming last puts the
    // rook's behind them. The order in between is not checked.
    ASSERT_FALSE(served.empty());
    EXPECT_EQ(served.front(), "g3e5");
    EXPECT_EQ(served.back(), "e1e5");
}

TEST(MoveOrderer, HashMoveAndReplyDuplicates) {
    Board b(TwoTargets);
    struct Row {
        const char* name;
        Move hash;
        Replies replies;
        std::vector<std::string> head;  // first moves served
        std::vector<std::string> tail;  // last moves served
    };
    auto m = [&](const char* text) { return b.move(text); };
    // Moves the position does not have are built with makeMove, since Board::move would report
    // them as failures. A hash move or reply that is not pseudo-legal is skipped and the sequence
    // goes on as if it were absent.
    const Row rows[] = {
        {"quiet hash move", m("c3e4"), {}, split("c3e4 c3d5 b3d5"), split("c3b5 b3b5")},
        {"losing capture as hash move", m("c3b5"), {}, split("c3b5 c3d5 b3d5"), split("b3b5")},
        {"hash move from an empty square", makeMove(SqE1, SqE2), {}, split("c3d5 b3d5"), split("c3b5 b3b5")},
        {"hash move no piece can make", makeMove(SqG1, SqG3), {}, split("c3d5 b3d5"), split("c3b5 b3b5")},
        {"killer equal to hash move", m("g1h2"), {{m("g1h2"), m("g1f1")}, MoveNone},
         split("g1h2 c3d5 b3d5 g1f1"), split("c3b5 b3b5")},
        {"capture stored as killer", MoveNone, {{m("c3d5"), m("g1f1")}, MoveNone},
         split("c3d5 b3d5 g1f1"), split("c3b5 b3b5")},
        {"counter move equal to a killer", MoveNone, {{m("g1f1"), m("g1h1")}, m("g1h1")},
         split("c3d5 b3d5 g1f1 g1h1"), split("c3b5 b3b5")},
        {"killer not pseudo-legal here", MoveNone, {{makeMove(SqE4, SqE5), m("g1f1")}, makeMove(SqH8, SqH1)},
         split("c3d5 b3d5 g1f1"), split("c3b5 b3b5")},
    };
    const auto all = texts(generated<AllPseudoLegal>(b.pos));
    for (const Row& r : rows) {
        Tables t;
        MoveOrderer o = mainOrderer(b.pos, t, r.hash, 5, r.replies);
        auto served = serve(o);
        // Guards the iterator arithmetic below, which would leave the vector if fewer moves came
        // out than head and tail name together.
        ASSERT_GE(served.size(), r.head.size() + r.tail.size()) << r.name;
        EXPECT_EQ(std::vector<std::string>(served.begin(), served.begin() + r.head.size()), r.head) << r.name;
        EXPECT_EQ(std::vector<std::string>(served.end() - r.tail.size(), served.end()), r.tail) << r.name;
        // Sorted copies are compared with the full pseudo-legal list, so a move served twice or
        // never shows up even where the order between head and tail is not specified.
        auto sorted = served, expected = all;
        std::sort(sorted.begin(), sorted.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected) << r.name << ": every move exactly once";
    }
}

TEST(MoveOrderer, OmitQuietsKeepsCapturesRepliesAndLosingCaptures) {
    Board b(TwoTargets);
    Tables t;
    Replies r;
    r.killers[0] = b.move("g1h2");
    r.counter = b.move("b3c2");
    {
        // The replies are quiet moves as well, yet omitQuiets does not remove them: only the
        // generated quiet moves are dropped.
        MoveOrderer o = mainOrderer(b.pos, t, MoveNone, 5, r);
        EXPECT_EQ(serve(o, true), split("c3d5 b3d5 g1h2 b3c2 c3b5 b3b5"));
    }
    {
        // Pruning starts after the first quiet move: the rest of the quiets
        // vanish, the losing captures still come.
        MoveOrderer o = mainOrderer(b.pos, t, MoveNone, 5, r);
        std::vector<Move> served;
        // Five calls cover two captures, two replies and the first generated quiet move. The flag
        // then changes on the same orderer, in the middle of its quiet stage.
        for (int i = 0; i < 5; ++i) served.push_back(o.selectNext(false));
        EXPECT_EQ(texts(served), concat(split("c3d5 b3d5 g1h2 b3c2"), {quietsWithout(b.pos, split("g1h2 b3c2"))[0]}));
        EXPECT_EQ(serve(o, true), split("c3b5 b3b5"));
    }
}

TEST(MoveOrderer, NoCapturesGoesStraightToReplies) {
    Board b("4k3/8/8/8/8/8/8/R5K1 w - - 0 1");
    Tables t;
    Replies r;
    r.killers[0] = b.move("a1a5");
    MoveOrderer o = mainOrderer(b.pos, t, MoveNone, 5, r);
    EXPECT_EQ(moveText(o.selectNext(false), false), "a1a5");
    EXPECT_EQ(o.stage(), StageReplies);
}

TEST(MoveOrderer, QuietScoresUseFollowUpsAndEarlyPlies) {
    Board b("4k3/8/8/8/8/8/8/R5K1 w - - 0 1");
    // Builds a new orderer for each call, so changes made to the tables in between take effect.
    // The position has no captures and no replies are given, so the first move served is the
    // best-scored quiet one.
    auto first = [&](Tables& t, int depth, int ply) {
        MoveOrderer o = mainOrderer(b.pos, t, MoveNone, depth, {}, ply);
        return moveText(o.selectNext(false), false);
    };
    {
        // a1a3 by from-to history, a1a6 by twice the one-ply follow-up:
        // 2 * 60 beats 100.
        Tables t;
        // A table other than the shared one, so that the 60 counts through slot 0 alone. In the
        // shared table it would be added again for the other slots that point there.
        PieceDestHistory* up = &t.h->followUpHistory[0][1][BlackKnight][SqC6];
        t.setFollowUp(0, up);
        t.h->fromToHistory[White][moveFromTo(b.move("a1a3"))] = 100;
        (*up)[WhiteRook][SqA6] = 60;
        EXPECT_EQ(first(t, 5, 10), "a1a6");
    }
    {
        // Early-ply history weighs min(depth / 3, 4) and only below ply 4.
        Tables t;
        t.h->fromToHistory[White][moveFromTo(b.move("a1a3"))] = 100;
        // The first index is the ply, so this entry matters only to the calls made with ply 2. The
        // weight uses integer division: 5 / 3 gives 1 and 9 / 3 gives 3.
        t.h->earlyPlyHistory[2][moveFromTo(b.move("a1a7"))] = 40;
        EXPECT_EQ(first(t, 5, 2), "a1a3");    // weight 1: 40 < 100
        EXPECT_EQ(first(t, 9, 2), "a1a7");    // weight 3: 120 > 100
        // 30 / 3 is 10, cut to 4, so the entry counts 160 against 100.
        EXPECT_EQ(first(t, 30, 2), "a1a7");
        EXPECT_EQ(first(t, 30, 4), "a1a3");   // beyond ply 3
        t.h->fromToHistory[White][moveFromTo(b.move("a1a3"))] = 170;
        EXPECT_EQ(first(t, 30, 0), "a1a3");   // weight capped at 4: 160 < 170
    }
    {
        // At depth 1 a quiet move below -3000 stays in generation order
        // behind the sorted ones, however it compares with its neighbours.
        Tables t;
        // Moves are picked by their place in the generated list, so the test does not depend on
        // which moves stand there. Index 0 is left alone because the first move joins the sorted
        // part whatever its score.
        const auto quiets = texts(generated<QuietMoves>(b.pos));
        t.h->fromToHistory[White][moveFromTo(b.move(quiets[1]))] = -3001;
        t.h->fromToHistory[White][moveFromTo(b.move(quiets[2]))] = -9000;
        t.h->fromToHistory[White][moveFromTo(b.move(quiets[3]))] = 50;
        MoveOrderer shallow = mainOrderer(b.pos, t, MoveNone, 1);
        auto served = serve(shallow);
        EXPECT_EQ(served[0], quiets[3]);
        EXPECT_EQ(served[served.size() - 2], quiets[1]);
        EXPECT_EQ(served.back(), quiets[2]);
        // Now -3001 and -9000 are both above the limit and are sorted by score, which puts them in
        // the same two last places.
        MoveOrderer deep = mainOrderer(b.pos, t, MoveNone, 4);  // limit -12000: all sorted
        served = serve(deep);
        EXPECT_EQ(served[served.size() - 2], quiets[1]);
        EXPECT_EQ(served.back(), quiets[2]);
    }
}

TEST(MoveOrderer, PartialSortIsStableAndLeavesLowMovesInOrder) {
    struct Row {
        std::vector<int> scores;
        int limit;
        std::vector<int> order;  // indices of the input, as sorted
    };
    // In the first row both 7s come first, then the three 5s and the 3, with equal scores in input
    // order; -9000 and -9001 miss the limit and follow as they stood. In the second row -9999
    // belongs to the sorted part as the first move, so it ends up behind both 10s but ahead of
    // -9998.
    const Row rows[] = {
        {{5, 7, 5, -9000, 7, 3, -9001, 5}, -3000, {1, 4, 0, 2, 7, 5, 3, 6}},
        {{-9999, 10, -9998, 10}, -3000, {1, 3, 0, 2}},  // the first move always joins the prefix
        {{-5, -4, -3}, 0, {0, 1, 2}},
        {{0, 0, 0, 0}, 0, {0, 1, 2, 3}},
        {{1}, 0, {0}},
        {{}, 0, {}},
    };
    for (const Row& r : rows) {
        std::vector<ScoredMove> list;
        // The move value carries the input index plus one, which is subtracted again when the
        // order is read back. Counting from one keeps the zero move out of the list.
        for (size_t i = 0; i < r.scores.size(); ++i) list.push_back({Move(i + 1), r.scores[i]});
        sortPartially(list.data(), list.data() + list.size(), r.limit);
        std::vector<int> order;
        for (const ScoredMove& sm : list) order.push_back(int(sm.move) - 1);
        EXPECT_EQ(order, r.order);
    }
}

TEST(MoveOrderer, EvasionsPutCapturesFirstByVictimThenAttacker) {
    // Knight check from d3: the king can take the rook on f2, the pawn and
    // the queen can take the knight.
    Board b("4k3/8/8/8/8/3n4/4Pr2/3QK3 w - - 0 1");
    Tables t;
    // Legality is not tested while serving: the rook on f2 attacks f1, and still e1f1 is expected
    // in the list.
    MoveOrderer plain = mainOrderer(b.pos, t, MoveNone);
    // Equal scores come out in the order selection leaves them: each pick
    // swaps the move at the cursor into the picked move's place.
    EXPECT_EQ(serve(plain), split("e1f2 e2d3 d1d3 e1d2 e1f1"));
    // Ten points are enough to move e1f1 ahead of e1d2 but do not lift it over a capture, although
    // the capture d1d3 uses the queen.
    t.h->fromToHistory[White][moveFromTo(makeMove(SqE1, SqF1))] = 10;
    // In check neither the depth nor the recapture square narrows the list: at -7 with a1 as the
    // square, all five evasions are still served. The valid hash move comes first and is not
    // repeated among the captures.
    MoveOrderer quiescence(b.pos, b.move("e2d3"), -7, &t.h->fromToHistory, &t.h->captureHistory, t.followUps, SqA1);
    EXPECT_EQ(quiescence.stage(), StageEvasionHashMove);
    EXPECT_EQ(serve(quiescence), split("e2d3 e1f2 d1d3 e1f1 e1d2"));
}

TEST(MoveOrderer, NothingToServeInASmotheredMate) {
    Board b("6k1/8/8/8/8/8/5nPP/6RK w - - 0 1");
    Tables t;
    // Pushing the g-pawn leaves the knight's check standing, so the hash move is not accepted and
    // the orderer starts at generation instead of at the hash move stage.
    MoveOrderer withHash = mainOrderer(b.pos, t, makeMove(SqG2, SqG3));
    EXPECT_EQ(withHash.stage(), StageGenEvasions);
    EXPECT_EQ(withHash.selectNext(false), MoveNone);
    MoveOrderer quiescence(b.pos, MoveNone, 0, &t.h->fromToHistory, &t.h->captureHistory, t.followUps, SqF2);
    EXPECT_EQ(quiescence.selectNext(false), MoveNone);
}

TEST(MoveOrderer, QuiescenceDepthRules) {
    // Nc3 can take on b5 and d5; the rook has two quiet checks.
    Board b("4k3/8/8/1p1p4/8/2N5/8/R5K1 w - - 0 1");
    Tables t;
    struct Row {
        Depth depth;
        const char* hash;
        Square recapture;
        const char* expected;
    };
    // Depth 0 adds quiet checks behind the captures, -1 to -4 serve captures alone, and from -5
    // down a capture must also land on the recapture square. A quiet hash move is still served at
    // -1; the recapture rule is what removes it at -5.
    const Row rows[] = {
        {0, "", SqD5, "c3b5 c3d5 a1e1 a1a8"},
        {0, "a1a8", SqD5, "a1a8 c3b5 c3d5 a1e1"},
        {0, "c3d5", SqD5, "c3d5 c3b5 a1e1 a1a8"},
        {-1, "", SqD5, "c3b5 c3d5"},
        {-1, "a1e1", SqD5, "a1e1 c3b5 c3d5"},
        {-4, "", SqD5, "c3b5 c3d5"},
        {-5, "", SqD5, "c3d5"},
        {-5, "a1a8", SqD5, "c3d5"},  // not a recapture: the hash move is dropped
        {-5, "c3d5", SqD5, "c3d5"},
        {-8, "", SqB5, "c3b5"},
        {-5, "", SqE4, ""},
    };
    for (const Row& r : rows) {
        // An empty text stands for no hash move and must not reach Board::move, which would report
        // it as a failure.
        Move hash = *r.hash ? b.move(r.hash) : MoveNone;
        MoveOrderer o(b.pos, hash, r.depth, &t.h->fromToHistory, &t.h->captureHistory, t.followUps, r.recapture);
        EXPECT_EQ(serve(o), split(r.expected)) << "depth " << r.depth << " hash " << r.hash;
    }
}

TEST(MoveOrderer, ProbCutKeepsCapturesReachingTheThreshold) {
    Board b(TwoTargets);
    Tables t;
    struct Row {
        Value threshold;
        const char* hash;
        const char* expected;
    };
    // Taking the loose pawn on d5 meets 0 but not 127. At -700 the knight's loss of 655 on b5 is
    // accepted, while the queen's capture there costs more and stays out.
    const Row rows[] = {
        {0, "", "c3d5 b3d5"},
        {127, "", ""},
        {-700, "", "c3b5 c3d5 b3d5"},  // losing the knight for a pawn costs 655
        {0, "b3d5", "b3d5 c3d5"},
        {0, "c3b5", "c3d5 b3d5"},  // fails the threshold: neither first nor later
        {0, "c3e4", "c3d5 b3d5"},  // not a capture
    };
    for (const Row& r : rows) {
        Move hash = *r.hash ? b.move(r.hash) : MoveNone;
        MoveOrderer o(b.pos, hash, r.threshold, &t.h->captureHistory);
        EXPECT_EQ(serve(o), split(r.expected)) << "threshold " << r.threshold << " hash " << r.hash;
    }
}

namespace {

// Positions reached by random playouts from the perft suites' positions.
std::vector<std::string> randomPositions(int count) {
    std::vector<std::string> starts;
    for (const char* name : {"standard.epd", "random.epd"}) {
        std::ifstream in(std::string(BRANTOXEL_TEST_DATA) + "/perft/" + name);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) starts.push_back(line.substr(0, line.find(';')));
    }
    // The fixed seed makes each run visit the same positions, so a failure can be repeated.
    RandomGenerator rng(20240611);
    Thread thread;
    std::vector<std::string> fens;
    while (int(fens.size()) < count) {
        // Adding to the end of a deque leaves references to its earlier elements valid, so records
        // already given to the position stay in place. A growing vector could move them.
        std::deque<PlyState> records(1);
        Position pos;
        pos.setFromFen(starts[rng.next() % starts.size()], false, &records.back(), &thread.positionContext);
        int plies = int(rng.next() % 40);
        for (int i = 0; i < plies; ++i) {
            LegalMoveList legal(pos);
            // Mate and stalemate end the playout early, which also avoids a modulo by zero. The
            // final position is still kept, so positions without any legal move can be among the
            // results.
            if (legal.size() == 0) break;
            records.emplace_back();
            pos.doMove(legal.begin()[rng.next() % legal.size()].move, records.back());
        }
        fens.push_back(pos.toFen());
    }
    return fens;
}

using MoveSet = std::multiset<int>;

// A multiset keeps repeated moves, so a move served twice does not compare equal to one served
// once.
MoveSet setOf(const std::vector<Move>& moves) { return MoveSet(moves.begin(), moves.end()); }

// Moves of the list other than the hash move, plus the hash move when the
// constructor's rule accepted it.
MoveSet promised(const std::vector<Move>& list, Move hash, bool hashServed) {
    // The hash move is taken out of the list and put back at most once, because it has its own
    // stage. It may be absent from the list and still be served, such as a quiet hash move in
    // quiescence at depth -1, where the list holds captures only.
    MoveSet s;
    for (Move m : list)
        if (m != hash) s.insert(m);
    if (hashServed) s.insert(hash);
    return s;
}

// Serves the whole sequence and checks the stages never go back.
std::vector<Move> drainInStageOrder(MoveOrderer& o, bool omitQuiets, const std::string& what) {
    std::vector<Move> out;
    // Read before the first call, so the starting stage is part of the check. The comparison
    // relies on stage values that grow in serving order.
    int lastStage = o.stage();
    while (Move m = o.selectNext(omitQuiets)) {
        out.push_back(m);
        EXPECT_GE(int(o.stage()), lastStage) << what;
        lastStage = o.stage();
    }
    return out;
}

} // namespace

TEST(MoveOrderer, ServesExactlyThePromisedMovesOnRandomPositions) {
    RandomGenerator rng(77);
    Tables t;
    // Scores range from -10000 to 9999, so at depth 1 quiet moves can fall on either side of the
    // -3000 sorting limit. The follow-up values go into the very table that the slots of t name.
    for (int i = 0; i < 2000; ++i) {
        t.h->fromToHistory[rng.next() % 2][rng.next() % 4096] = int(rng.next() % 20000) - 10000;
        t.h->captureHistory[rng.next() % 16][rng.next() % 64][rng.next() % 8] = int(rng.next() % 20000) - 10000;
        t.h->followUpHistory[0][0][WhitePawn][SqA1][rng.next() % 16][rng.next() % 64] = int(rng.next() % 20000) - 10000;
    }

    for (const std::string& fen : randomPositions(300)) {
        Board b(fen);
        const Position& pos = b.pos;
        const std::vector<Move> all = pos.inCheck() ? generated<Evasions>(pos) : generated<AllPseudoLegal>(pos);
        // Hash moves and replies: moves of this position, of other
        // positions (mostly invalid here) and plain garbage.
        auto pick = [&]() {
            // One draw in four gives no move, one gives an arbitrary 16-bit code and two give a
            // listed move. The list can be empty, as in mate, hence the test before the modulo.
            switch (rng.next() % 4) {
            case 0: return MoveNone;
            case 1: return Move(rng.next() & 0xFFFF);
            default: return all.empty() ? MoveNone : all[rng.next() % all.size()];
            }
        };
        // Killers and counter moves are always quiet moves without promotion.
        auto pickReply = [&]() {
            // Captures can still pass as replies; the orderer then has to serve them with the
            // captures and not a second time.
            Move m = pick();
            return moveKind(m) == PromotionMove ? MoveNone : m;
        };
        for (int trial = 0; trial < 4; ++trial) {
            const Move hash = pick();
            const bool hashValid = hash != MoveNone && isPseudoLegal(pos, hash);
            Replies r;
            r.killers[0] = pickReply();
            r.killers[1] = pickReply();  // the search never keeps one move as both killers
            if (r.killers[1] == r.killers[0]) r.killers[1] = MoveNone;
            // One time in three the counter move copies a killer, so that the duplicate case comes
            // up often.
            r.counter = rng.next() % 3 ? pickReply() : r.killers[rng.next() % 2];
            const std::string what = fen + " hash " + std::to_string(hash) + " replies " +
                                     std::to_string(r.killers[0]) + " " + std::to_string(r.killers[1]) + " " +
                                     std::to_string(r.counter);

            // Depth and ply change the sorting limit and the early-ply weight, and so the order,
            // but must never change which moves are served. Plies 0 to 5 lie on both sides of the
            // early-ply limit.
            for (Depth depth : {1, 4, 12}) {
                MoveOrderer o = mainOrderer(pos, t, hash, depth, r, int(rng.next() % 6));
                EXPECT_EQ(setOf(drainInStageOrder(o, false, what)), promised(all, hash, hashValid)) << what;
            }
            if (!pos.inCheck()) {
                // With quiet moves omitted: captures, the valid replies, the hash move.
                MoveOrderer o = mainOrderer(pos, t, hash, 6, r);
                std::vector<Move> expected = generated<Captures>(pos);
                // A counter move equal to a killer is served once, so it is left out of the
                // expected replies here.
                int replyCount = r.counter == r.killers[0] || r.counter == r.killers[1] ? 2 : 3;
                Move replies[3] = {r.killers[0], r.killers[1], r.counter};
                for (int k = 0; k < replyCount; ++k)
                    if (replies[k] != MoveNone && replies[k] != hash && !pos.isCapture(replies[k]) &&
                        isPseudoLegal(pos, replies[k]) &&
                        std::count(expected.begin(), expected.end(), replies[k]) == 0)
                        expected.push_back(replies[k]);
                EXPECT_EQ(setOf(drainInStageOrder(o, true, what)), promised(expected, hash, hashValid)) << what;
            }

            // Quiescence at each kind of depth.
            const Square recapture = Square(rng.next() % 64);
            for (Depth depth : {0, -1, -4, -5, -9}) {
                MoveOrderer o(pos, hash, depth, &t.h->fromToHistory, &t.h->captureHistory, t.followUps, recapture);
                std::vector<Move> expected;
                // In check each valid hash move is served, so this value stands; the recapture
                // condition further down applies only outside check.
                bool hashServed = hashValid;
                if (pos.inCheck())
                    expected = all;
                else {
                    for (Move m : generated<Captures>(pos))
                        if (depth > QsRecapturesOnly || moveTo(m) == recapture) expected.push_back(m);
                    if (depth == QsWithChecks)
                        for (Move m : generated<QuietChecks>(pos)) expected.push_back(m);
                    hashServed = hashValid && (depth > QsRecapturesOnly || moveTo(hash) == recapture);
                }
                EXPECT_EQ(setOf(drainInStageOrder(o, false, what)), promised(expected, hash, hashServed))
                    << what << " depth " << depth;
            }

            if (!pos.inCheck()) {
                const Value threshold = Value(rng.next() % 1400) - 700;
                MoveOrderer o(pos, hash, threshold, &t.h->captureHistory);
                std::vector<Move> expected;
                for (Move m : generated<Captures>(pos))
                    if (pos.exchangeAtLeast(m, threshold)) expected.push_back(m);
                // Unlike the other sequences, this one also asks the hash move to be a capture
                // that reaches the threshold. hashValid is tested first, so the position is not
                // asked about an arbitrary code that fits no piece.
                bool hashServed = hashValid && pos.isCapture(hash) && pos.exchangeAtLeast(hash, threshold);
                EXPECT_EQ(setOf(drainInStageOrder(o, false, what)), promised(expected, hash, hashServed)) << what;
            }
        }
    }
}
