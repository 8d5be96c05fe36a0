/*
 * Builds move lists for the side to move from bitboards, and tests whether a move value from
 * elsewhere fits a position. The colour is chosen once and becomes a template parameter; the
 * category then becomes a mask of wanted destinations that the piece generators intersect with,
 * while pawns and castling add conditions of their own. Each helper writes at the list pointer and
 * returns the new end, so the sequence of calls is the emission order. Only AllLegal consults
 * isLegal; the other categories leave pins and attacked king squares untested.
 */
#include "movegen/movegen.h"

namespace Brantoxel {

namespace {

// Captures takes the queen, plus the knight when it checks; QuietMoves takes exactly the
// remainder. The two stages together therefore yield each of the four promotions once, whether the
// pawn pushes or captures.
template <MoveCategory Category, Direction D>
ScoredMove* emitPromotions(ScoredMove* list, Square to, Square enemyKing) {
    const Square from = to - D;
    const bool knightChecks = StepAttackTable[Knight][to] & bit(enemyKing);
    auto emit = [&](PieceType promo) { *list++ = makeMove(PromotionMove, from, to, promo); };

    if constexpr (Category == Captures) {
        emit(Queen);
        if (knightChecks) emit(Knight);
    } else if constexpr (Category == QuietMoves) {
        emit(Rook);
        emit(Bishop);
        if (!knightChecks) emit(Knight);
    } else {
        emit(Queen);
        if (knightChecks) emit(Knight);
        emit(Rook);
        emit(Bishop);
        if (!knightChecks) emit(Knight);
    }
    return list;
}

template <MoveCategory Category, Direction D>
ScoredMove* emitPromotionGroup(ScoredMove* list, Bitboard destinations, Square enemyKing) {
    while (destinations) list = emitPromotions<Category, D>(list, popLowest(destinations), enemyKing);
    return list;
}

// Destinations were shifted as a whole set, so the origin is recovered by subtracting the same
// offset, which is 2 * Up for double pushes.
template <int Offset>
ScoredMove* emitPawnMoves(ScoredMove* list, Bitboard destinations) {
    while (destinations) {
        const Square to = popLowest(destinations);
        *list++ = makeMove(to - Offset, to);
    }
    return list;
}

template <Color Us, MoveCategory Category>
ScoredMove* pawnMoves(const Position& pos, ScoredMove* list, Bitboard target) {
    constexpr Color Them = ~Us;
    constexpr Bitboard Rank7 = Us == White ? RankMask(6) : RankMask(1);
    constexpr Bitboard Rank3 = Us == White ? RankMask(2) : RankMask(5);
    constexpr Direction Up = Us == White ? North : South;
    constexpr Direction UpRight = Us == White ? NorthEast : SouthWest;
    constexpr Direction UpLeft = Us == White ? NorthWest : SouthEast;

    const Bitboard empty = ~pos.pieces();
    // Under Evasions the target holds the checker and the empty squares before it, so the only
    // enemy left to capture is the checker.
    const Bitboard enemies = Category == Evasions ? pos.pieces(Them) & target : pos.pieces(Them);
    const Bitboard pawnsOn7 = pos.pieces(Us, Pawn) & Rank7;
    const Bitboard pawnsNotOn7 = pos.pieces(Us, Pawn) & ~Rank7;
    const Square enemyKing = pos.kingSquare(Them);

    if constexpr (Category != Captures) {
        Bitboard single = shiftBoard<Up>(pawnsNotOn7) & empty;
        // Computed before single is cut down to the evasion target: with a king on a4 checked by a
        // rook on h4, e2-e3 blocks nothing but e2-e4 does, and masking first would lose it.
        Bitboard twice = shiftBoard<Up>(single & Rank3) & empty;
        if constexpr (Category == Evasions) {
            single &= target;
            twice &= target;
        }
        if constexpr (Category == QuietChecks) {
            // A push checks from its destination or by uncovering a slider;
            // a pawn on the king's file keeps the line closed.
            const Bitboard uncovering = pos.blockersForKing(Them) & pawnsNotOn7 & ~FileMask(fileOf(enemyKing));
            // Squares an enemy pawn would attack from the king's square are those from which our
            // pawn attacks that king.
            const Bitboard direct = pawnAttacks(Them, enemyKing);
            single &= direct | shiftBoard<Up>(uncovering);
            twice &= direct | shiftBoard<Up>(shiftBoard<Up>(uncovering));
        }
        list = emitPawnMoves<Up>(list, single);
        list = emitPawnMoves<2 * Up>(list, twice);
    }

    // QuietMoves enters here too, for underpromotions, including capturing ones. QuietChecks omits
    // promotions even when they would check.
    if constexpr (Category != QuietChecks) {
        if (pawnsOn7) {
            const Bitboard pushTargets = Category == Evasions ? empty & target : empty;
            list = emitPromotionGroup<Category, UpRight>(list, shiftBoard<UpRight>(pawnsOn7) & enemies, enemyKing);
            list = emitPromotionGroup<Category, UpLeft>(list, shiftBoard<UpLeft>(pawnsOn7) & enemies, enemyKing);
            list = emitPromotionGroup<Category, Up>(list, shiftBoard<Up>(pawnsOn7) & pushTargets, enemyKing);
        }
    }

    if constexpr (Category == Captures || Category == Evasions || Category == AllPseudoLegal) {
        list = emitPawnMoves<UpRight>(list, shiftBoard<UpRight>(pawnsNotOn7) & enemies);
        list = emitPawnMoves<UpLeft>(list, shiftBoard<UpLeft>(pawnsNotOn7) & enemies);

        const Square ep = pos.enPassantSquare();
        if (ep != SquareNone) {
            // A discovered check through the pushed pawn's start square is
            // not answered by taking that pawn.
            if (Category == Evasions && (target & bit(ep + Up))) return list;
            // Our capturing pawns stand where an enemy pawn on the en-passant square would attack.
            // Removing two pawns at once can expose the king, which is left to isLegal.
            for (Bitboard b = pawnsNotOn7 & pawnAttacks(Them, ep); b;)
                *list++ = makeMove(EnPassantMove, popLowest(b), ep);
        }
    }
    return list;
}

template <Color Us, PieceType Pt, MoveCategory Category>
ScoredMove* pieceMoves(const Position& pos, ScoredMove* list, Bitboard target) {
    for (Bitboard pieces = pos.pieces(Us, Pt); pieces;) {
        const Square from = popLowest(pieces);
        Bitboard b = attacksFrom<Pt>(from, pos.pieces()) & target;
        // A knight, bishop or rook shielding the enemy king uncovers check with any move, so it
        // keeps all its destinations. A queen on such a line would already be giving check, so it
        // needs a direct check.
        if constexpr (Category == QuietChecks)
            if (Pt == Queen || !(pos.blockersForKing(~Us) & bit(from))) b &= pos.checkSquares(Pt);
        while (b) *list++ = makeMove(from, popLowest(b));
    }
    return list;
}

template <Color Us, MoveCategory Category>
ScoredMove* kingMoves(const Position& pos, ScoredMove* list, Bitboard target) {
    const Square king = pos.kingSquare(Us);
    // A king cannot give check itself, so it matters here only when it stands between a slider and
    // the enemy king.
    if constexpr (Category == QuietChecks)
        if (!(pos.blockersForKing(~Us) & bit(king))) return list;

    // Evasions ignores the target, because the king escapes by leaving its square rather than by
    // blocking. Attacked destinations are still emitted.
    Bitboard b = attacksFrom<King>(king, 0) & (Category == Evasions ? ~pos.pieces(Us) : target);
    // Stepping along the line to the enemy king would keep the slider shut off, so those squares
    // are dropped.
    if constexpr (Category == QuietChecks) b &= ~StepAttackTable[Queen][pos.kingSquare(~Us)];
    while (b) *list++ = makeMove(king, popLowest(b));

    if constexpr (Category == QuietMoves || Category == AllPseudoLegal) {
        // Castling is written as the king moving to its own rook's square, so the destination mask
        // cannot apply to it. The king side comes first.
        for (int right : {KingSides & castlingRightsOf(Us), QueenSides & castlingRightsOf(Us)})
            if (pos.canCastle(right) && !pos.castlingBlocked(right))
                *list++ = makeMove(CastlingMove, king, pos.castlingRookSquare(right));
    }
    return list;
}

template <Color Us, MoveCategory Category>
ScoredMove* generateFor(const Position& pos, ScoredMove* list) {
    constexpr Color Them = ~Us;
    const Bitboard checkers = pos.checkers();

    // In double check only the king can move.
    if (Category != Evasions || !moreThanOne(checkers)) {
        // For Evasions, between() includes the checker's square, so one mask covers both blocking
        // and capturing. It reads the lowest checker, which is why that category requires a check.
        Bitboard target;
        if constexpr (Category == Captures) target = pos.pieces(Them);
        else if constexpr (Category == QuietMoves || Category == QuietChecks) target = ~pos.pieces();
        else if constexpr (Category == Evasions) target = between(pos.kingSquare(Us), lowestSquare(checkers));
        else target = ~pos.pieces(Us);

        list = pawnMoves<Us, Category>(pos, list, target);
        list = pieceMoves<Us, Knight, Category>(pos, list, target);
        list = pieceMoves<Us, Bishop, Category>(pos, list, target);
        list = pieceMoves<Us, Rook, Category>(pos, list, target);
        list = pieceMoves<Us, Queen, Category>(pos, list, target);
        return kingMoves<Us, Category>(pos, list, target);
    }
    // Reached only in double check; the zero target is harmless because king evasions do not read
    // it.
    return kingMoves<Us, Category>(pos, list, 0);
}

template <MoveCategory Category>
ScoredMove* generatePseudoLegal(const Position& pos, ScoredMove* list) {
    return pos.sideToMove() == White ? generateFor<White, Category>(pos, list)
                                     : generateFor<Black, Category>(pos, list);
}

} // namespace

template <MoveCategory Category>
ScoredMove* generateMoves(const Position& pos, ScoredMove* list) {
    return generatePseudoLegal<Category>(pos, list);
}

template <>
ScoredMove* generateMoves<AllLegal>(const Position& pos, ScoredMove* list) {
    const Color us = pos.sideToMove();
    // Only moves of pinned pieces and of the king, and en passant, can be
    // illegal.
    const Bitboard suspects = (pos.blockersForKing(us) & pos.pieces(us)) | bit(pos.kingSquare(us));
    ScoredMove* end = pos.inCheck() ? generatePseudoLegal<Evasions>(pos, list)
                                    : generatePseudoLegal<AllPseudoLegal>(pos, list);

    // A rejected move is replaced by the last one, which is examined next.
    while (list != end) {
        const Move m = list->move;
        // Other moves need no test, since the evasion mask has already made them answer the check.
        // Filling the gap from the end changes the order: if B is rejected from A B C D, the
        // result is A D C.
        if (((suspects & bit(moveFrom(m))) || moveKind(m) == EnPassantMove) && !pos.isLegal(m))
            *list = *--end;
        else
            ++list;
    }
    return end;
}

// The template body is visible only here, so other source files link against these instantiations.
// A new category needs its own line.
template ScoredMove* generateMoves<Captures>(const Position&, ScoredMove*);
template ScoredMove* generateMoves<QuietMoves>(const Position&, ScoredMove*);
template ScoredMove* generateMoves<QuietChecks>(const Position&, ScoredMove*);
template ScoredMove* generateMoves<Evasions>(const Position&, ScoredMove*);
template ScoredMove* generateMoves<AllPseudoLegal>(const Position&, ScoredMove*);

bool isPseudoLegal(const Position& pos, Move m) {
    const Color us = pos.sideToMove(), them = ~us;
    const Square from = moveFrom(m), to = moveTo(m);

    // Promotions, en passant and castling are rare enough to be looked up in a freshly generated
    // list, which keeps their rules in one place.
    if (moveKind(m) != NormalMove) {
        MoveArray all;
        all.last = pos.inCheck() ? generateMoves<Evasions>(pos, all.moves) : generateMoves<AllPseudoLegal>(pos, all.moves);
        for (const ScoredMove& sm : all)
            if (sm.move == m) return true;
        return false;
    }

    // The tests below look only at the two squares and would let a value with stray bits here
    // through.
    if ((m >> 12) & 3) return false;
    const Piece pc = pos.pieceOn(from);
    if (pc == NoPiece || colorOf(pc) != us) return false;
    // This also rejects a move whose origin and destination coincide, since the mover itself
    // stands there.
    if (pos.pieces(us) & bit(to)) return false;

    if (typeOf(pc) == Pawn) {
        // A pawn reaching the last rank must be a promotion, which was handled above.
        if ((Rank1Board | Rank8Board) & bit(to)) return false;
        const int up = pawnPush(us);
        const bool capture = (pawnAttacks(us, from) & pos.pieces(them) & bit(to)) != 0;
        const bool push = int(to) == int(from) + up && pos.isEmpty(to);
        // relativeRank counts from zero, so 1 is the pawn's starting rank; e2-e4 needs both e3 and
        // e4 empty.
        const bool doublePush = int(to) == int(from) + 2 * up && relativeRank(us, from) == 1 && pos.isEmpty(to) &&
                                pos.isEmpty(from + up);
        if (!capture && !push && !doublePush) return false;
    } else if (!(attacksFrom(typeOf(pc), from, pos.pieces()) & bit(to)))
        return false;

    if (!pos.inCheck()) return true;
    if (typeOf(pc) != King) {
        if (moreThanOne(pos.checkers())) return false;
        return between(pos.kingSquare(us), lowestSquare(pos.checkers())) & bit(to);
    }
    // The king is lifted off the board first, or it would shield the square behind it: checked on
    // e4 by a rook on e8, it could seemingly retreat to e3. This is stricter than the Evasions
    // generator, which emits such steps.
    return !(pos.attackersTo(to, pos.pieces() ^ bit(from)) & pos.pieces(them));
}

} // namespace Brantoxel
