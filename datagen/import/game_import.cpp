/*
 * Replays a parsed game on a board and turns its scored moves into packed training records, or
 * gives the one reason it was refused. Variant, result and set-up position are checked before the
 * replay starts. Then each move is resolved from SAN against the current position, its comment is
 * searched for a score, and only after that is the move played. The game's result goes into the
 * records at the end, once the whole game has proved usable.
 */
#include "datagen/import/game_import.h"

#include <cctype>
#include <deque>
#include <optional>
#include <string>

#include "datagen/import/comment_score.h"
#include "datagen/import/san.h"
#include "position/position.h"

namespace Brantoxel::Datagen {

namespace {

std::string lowered(std::string_view s) {
    std::string out;
    for (char c : s) out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Standard chess or Chess960; null for any other variant.
std::optional<bool> chess960Of(const PgnGame& game) {
    const std::string* variant = game.tag("Variant");
    if (!variant) return false;
    const std::string v = lowered(*variant);
    if (v.empty() || v == "standard" || v == "chess") return false;
    if (v == "chess960" || v == "chess 960" || v == "fischerandom" || v == "fischer random" || v == "frc") return true;
    return std::nullopt;
}

// A Result tag other than "*" takes precedence over the result ending the movetext, even when the
// tag holds something unknown and the game is then refused.
std::optional<GameResult> resultOf(const PgnGame& game) {
    const std::string* tag = game.tag("Result");
    const std::string& text = tag && *tag != "*" ? *tag : game.termination;
    if (text == "1-0") return WhiteWins;
    if (text == "0-1") return BlackWins;
    if (text == "1/2-1/2") return Drawn;
    return std::nullopt;
}

} // namespace

std::string_view skipReasonText(SkipReason reason) {
    switch (reason) {
    case SkipReason::Unparsable: return "unparsable";
    case SkipReason::BadSetUp: return "bad set-up position";
    case SkipReason::Variant: return "other variant";
    case SkipReason::IllegalMove: return "illegal move";
    case SkipReason::NoResult: return "no result";
    case SkipReason::NoScores: return "no scores";
    case SkipReason::Duplicate: return "already imported";
    case SkipReason::Count: break;
    }
    return "?";
}

std::variant<PlayedGame, SkipReason> importGame(const PgnGame& game, PositionContext& owner) {
    const std::optional<bool> chess960 = chess960Of(game);
    // Tests whether there is an answer, not the answer: standard chess gives a present false and
    // goes on.
    if (!chess960) return SkipReason::Variant;
    const std::optional<GameResult> result = resultOf(game);
    if (!result) return SkipReason::NoResult;
    const std::string* fenTag = game.tag("FEN");
    const std::string fen = fenTag ? *fenTag : std::string(StartFen);
    if (Position::validateFen(fen)) return SkipReason::BadSetUp;

    // A deque keeps its elements in place as it grows, so a state handed to the position earlier
    // keeps its address.
    std::deque<PlyState> states(1);
    Position pos;
    pos.setFromFen(fen, *chess960, &states.back(), &owner);
    PlayedGame played;
    played.result = *result;
    bool scored = false;
    for (const PgnMove& m : game.moves) {
        const Move move = sanToMove(pos, m.san);
        if (move == MoveNone) return SkipReason::IllegalMove;
        if (const std::optional<CommentScore> score = commentScore(m.comment)) {
            scored = true;
            // The position is packed before the move is made, since the score belongs to the side
            // about to move. A mate score counts as a score but stores nothing.
            if (!score->mate && keepPosition(pos, move, score->value))
                played.records.push_back(packRecord(pos, score->value, pos.gamePly()));
        }
        states.emplace_back();
        pos.doMove(move, states.back());
    }
    if (!scored) return SkipReason::NoScores;
    for (PackedRecord& r : played.records) setResult(r, played.result);
    return played;
}

} // namespace Brantoxel::Datagen
