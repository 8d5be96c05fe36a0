// Arbitrary text as a FEN. Text the validator refuses is done with; text it
// accepts must set up a position that is consistent, writes a FEN that sets
// up the same position again, plays and takes back every legal move, and
// flips twice back to itself. Any disagreement aborts as a finding.
//
// The first byte chooses standard or Chess960 castling; the rest is the FEN.

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>

#include "movegen/movegen.h"
#include "position/position.h"
#include "eval/init.h"

using namespace Brantoxel;

namespace {

void require(bool condition, const char* what, const std::string& fen) {
    if (condition) return;
    std::fprintf(stderr, "FEN check failed: %s\n  %s\n", what, fen.c_str());
    std::abort();
}

PositionContext owner;  // move making counts nodes for its owner

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    initTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    bool chess960 = data[0] & 1;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (Position::validateFen(text)) return 0;

    auto records = std::make_unique<PlyState[]>(3);
    Position pos;
    pos.setFromFen(text, chess960, &records[0], &owner);
    require(pos.consistent(), "set-up is inconsistent", text);

    const std::string fen = pos.toFen();
    require(!Position::validateFen(fen), "own FEN is refused", fen);
    Position again;
    again.setFromFen(fen, chess960, &records[1], &owner);
    require(again.toFen() == fen, "FEN does not survive a round trip", fen);
    require(again.key() == pos.key() && again.pawnKey() == pos.pawnKey() && again.materialKey() == pos.materialKey(),
            "keys differ after a round trip", fen);

    const Key key = pos.key();
    for (const ScoredMove& sm : LegalMoveList(pos)) {
        Move m = sm.move;
        require(pos.isLegal(m), "generated move is not legal", fen);
        pos.doMove(m, records[1], pos.deliversCheck(m));
        require(pos.consistent(), "move leaves the position inconsistent", fen);
        // The keys a move updates must equal those of a fresh set-up. A
        // double push records its en-passant square whenever a pawn could
        // take, the set-up only when the capture is legal, so the position
        // key is compared only where the two agree on it.
        const std::string after = pos.toFen();
        require(!Position::validateFen(after), "FEN after a move is refused", fen + " / " + after);
        again.setFromFen(after, chess960, &records[2], &owner);
        require(again.pawnKey() == pos.pawnKey() && again.materialKey() == pos.materialKey(),
                "pawn or material key after a move", fen + " / " + after);
        if (again.enPassantSquare() == pos.enPassantSquare())
            require(again.key() == pos.key(), "position key after a move", fen + " / " + after);
        pos.undoMove(m);
        require(pos.key() == key && pos.toFen() == fen, "taking a move back", fen);
    }

    pos.flip();
    require(pos.consistent(), "flipped position is inconsistent", fen);
    pos.flip();
    require(pos.toFen() == fen && pos.key() == key, "flipping twice", fen);
    return 0;
}
