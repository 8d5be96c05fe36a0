/*
 * Plays one game from an opening to a result and collects training records on the way. playGame
 * asks resultByRule and then resultByTables before each search, records the searched position if
 * keepPosition agrees, and lets the Adjudicator end the game on a run of clear scores. Records are
 * packed before the result is known, so the result is written into them once the loop is over. An
 * abandoned game returns nothing, and its records are dropped.
 */
#include "datagen/self_play.h"

#include <cstdlib>

#include "movegen/movegen.h"
#include "position/position.h"
#include "tablebases/probe.h"
#include "tablebases/registry.h"

namespace Brantoxel::Datagen {

namespace {

GameResult winFor(Color c) { return c == White ? WhiteWins : BlackWins; }

// The result the rules give the position, if the game is over.
std::optional<GameResult> resultByRule(const Position& pos) {
    // Tested before the draw rules, so a checkmate delivered just as the fifty-move count runs out
    // is a win and not a draw. The side to move is the one mated.
    if (LegalMoveList(pos).size() == 0) return pos.inCheck() ? winFor(~pos.sideToMove()) : Drawn;
    if (pos.drawByRule(0) || insufficientMaterial(pos)) return Drawn;
    return std::nullopt;
}

// The tables' verdict where they have one; wins the fifty-move rule would
// spoil count as draws.
std::optional<GameResult> resultByTables(Position& pos) {
    // Syzygy tables do not cover positions with castling rights, nor more pieces than the largest
    // table loaded.
    if (pos.countAll() > Tablebases::largestTableSize() || pos.castlingRights()) return std::nullopt;
    Tablebases::ProbeOutcome outcome;
    Tablebases::WdlResult wdl = Tablebases::queryWdl(pos, outcome);
    if (outcome == Tablebases::ProbeFailed) return std::nullopt;
    if (wdl == Tablebases::Win) return winFor(pos.sideToMove());
    if (wdl == Tablebases::Loss) return winFor(~pos.sideToMove());
    return Drawn;
}

// Tracks the scores for adjudication.
class Adjudicator {
public:
    explicit Adjudicator(const GameSettings& s) : settings(s) {}

    // Has to be called once for each ply with the score from White's view, because one score
    // outside a bound resets that streak. With the defaults, five scores of 2100 followed by 1900
    // put White's streak back to 0.
    std::optional<GameResult> update(Value whiteScore, int ply) {
        whiteStreak = whiteScore >= settings.winBound ? whiteStreak + 1 : 0;
        blackStreak = whiteScore <= -settings.winBound ? blackStreak + 1 : 0;
        drawStreak = ply >= settings.drawAfterPly && std::abs(whiteScore) <= settings.drawBound ? drawStreak + 1 : 0;
        if (whiteStreak >= settings.winPlies) return WhiteWins;
        if (blackStreak >= settings.winPlies) return BlackWins;
        if (drawStreak >= settings.drawPlies) return Drawn;
        return std::nullopt;
    }

private:
    const GameSettings& settings;
    int whiteStreak = 0, blackStreak = 0, drawStreak = 0;
};

} // namespace

bool insufficientMaterial(const Position& pos) {
    return !pos.pieces(Pawn) && !pos.pieces(Rook, Queen) && popcount(pos.pieces(Knight, Bishop)) <= 1;
}

bool keepPosition(const Position& pos, Move best, Value score) {
    return !pos.inCheck() && best != MoveNone && !pos.isCaptureOrPromotion(best) && std::abs(score) < TbWinInMaxPly;
}

std::optional<PlayedGame> playGame(const std::string& openingFen, bool chess960, const GameSettings& settings,
                                   SelfPlay::Searcher& searcher, PositionContext& owner,
                                   const std::atomic<bool>& abandon) {
    auto states = std::make_unique<GameStates>(1);
    Position pos;
    pos.setFromFen(openingFen, chess960, &states->back(), &owner);
    searcher.newGame();

    PlayedGame game;
    Adjudicator adjudicator(settings);
    const int firstPly = pos.gamePly();
    std::optional<GameResult> result;
    while (!(result = resultByRule(pos))) {
        if (settings.useTablebases && (result = resultByTables(pos))) break;
        if (abandon.load(std::memory_order_relaxed)) return std::nullopt;

        SelfPlay::SearchOutcome outcome = searcher.search(pos, states, settings.budget);
        if (outcome.best == MoveNone) return std::nullopt;  // cannot happen with legal moves left
        if (keepPosition(pos, outcome.best, outcome.score))
            game.records.push_back(packRecord(pos, outcome.score, pos.gamePly()));

        // The search scores for the side to move: 300 with Black to move is -300 for White. The
        // record above keeps the unturned score.
        Value whiteScore = pos.sideToMove() == White ? outcome.score : -outcome.score;
        if ((result = adjudicator.update(whiteScore, pos.gamePly()))) break;
        // Counts from the opening, not from move one: an opening at ply 8 with a limit of 600 ends
        // at game ply 608.
        if (pos.gamePly() - firstPly >= settings.maxPlies) {
            result = Drawn;
            break;
        }
        states->emplace_back();
        pos.doMove(outcome.best, states->back());
    }
    game.result = *result;
    // The loop ends only with a result set, whether from its condition or before a break.
    for (PackedRecord& r : game.records) setResult(r, game.result);
    return game;
}

} // namespace Brantoxel::Datagen
