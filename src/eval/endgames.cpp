#include "eval/endgames.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <memory>

#include "core/attacks.h"
#include "core/bitboard.h"
#include "eval/kpk.h"
#include "movegen/movegen.h"
#include "position/position.h"

namespace Brantoxel::Eval {

namespace {

EndgameRegistry Registry;

// Value evaluators compute from the strong side's point of view; the search
// wants the side to move's.
Value forSideToMove(const Position& pos, Color strong, Value v) { return pos.sideToMove() == strong ? v : -v; }

// Mirrors a square into the frame where the strong side plays White and its
// pawn stands on files a-d, the frame the KPK bitbase is stored in.
Square normalize(const Position& pos, Color strong, Square s) {
    if (fileOf(lowestSquare(pos.pieces(strong, Pawn))) >= 4) s = Square(s ^ 7);
    if (strong == Black) s = Square(s ^ 56);
    return s;
}

Color normalizedSideToMove(const Position& pos, Color strong) { return pos.sideToMove() == strong ? White : Black; }

bool kpkWin(const Position& pos, Color strong) {
    Square k = normalize(pos, strong, pos.kingSquare(strong));
    Square p = normalize(pos, strong, lowestSquare(pos.pieces(strong, Pawn)));
    Square w = normalize(pos, strong, pos.kingSquare(~strong));
    return probeKpk(k, p, w, normalizedSideToMove(pos, strong));
}

} // namespace

int cornerDrive(Square s) {
    int rd = std::min(rankOf(s), 7 - rankOf(s));
    int fd = std::min(fileOf(s), 7 - fileOf(s));
    return 90 - 7 * rd * rd / 2 - 7 * fd * fd / 2;
}

int kingCloseness(Square a, Square b) { return 140 - 20 * distance(a, b); }

// ---------------------------------------------------------------------------
// Value evaluators

// Two knights cannot force mate.
template <>
Value Endgame<KNNK>::evaluateEndgame(const Position&) const {
    return DrawValue;
}

// Two knights against a pawn can mate once the pawn stops blocking the
// stalemate; keep the weak king near the edge and its pawn back.
template <>
Value Endgame<KNNKP>::evaluateEndgame(const Position& pos) const {
    Square pawn = lowestSquare(pos.pieces(defendingSide, Pawn));
    Value v = PawnValueEg + 2 * cornerDrive(pos.kingSquare(defendingSide)) - 10 * relativeRank(defendingSide, pawn);
    return forSideToMove(pos, favoredSide, v);
}

// Enough material to mate a lone king: drive it to the edge and bring the
// king closer. The known-win bonus goes only to material that can force mate.
template <>
Value Endgame<MatingMaterialVsKing>::evaluateEndgame(const Position& pos) const {
    if (pos.sideToMove() == defendingSide && LegalMoveList(pos).size() == 0) return DrawValue;

    Square strongKing = pos.kingSquare(favoredSide), weakKing = pos.kingSquare(defendingSide);
    Value v = PawnValueEg * pos.count(favoredSide, Pawn) + pos.nonPawnMaterial(favoredSide) + cornerDrive(weakKing) +
              kingCloseness(strongKing, weakKing);

    Bitboard bishops = pos.pieces(favoredSide, Bishop);
    bool canMate = pos.pieces(favoredSide, Queen, Rook) || (bishops && pos.pieces(favoredSide, Knight)) ||
                   ((bishops & DarkSquares) && (bishops & ~DarkSquares));
    if (canMate) v = std::min(v + KnownWinValue, TbWinInMaxPly - 1);
    return forSideToMove(pos, favoredSide, v);
}

// Mate is only possible in a corner of the bishop's colour: mirror the files
// for a light-squared bishop so the target corners are always a1 and h8.
template <>
Value Endgame<KBNK>::evaluateEndgame(const Position& pos) const {
    Square strongKing = pos.kingSquare(favoredSide), weakKing = pos.kingSquare(defendingSide);
    Square bishop = lowestSquare(pos.pieces(favoredSide, Bishop));
    Square k = (fileOf(bishop) + rankOf(bishop)) & 1 ? Square(weakKing ^ 7) : weakKing;
    Value v = 13660 + 420 * std::abs(7 - rankOf(k) - fileOf(k)) - 20 * distance(strongKing, weakKing);
    return forSideToMove(pos, favoredSide, v);
}

template <>
Value Endgame<KPK>::evaluateEndgame(const Position& pos) const {
    if (!kpkWin(pos, favoredSide)) return DrawValue;
    Square pawn = normalize(pos, favoredSide, lowestSquare(pos.pieces(favoredSide, Pawn)));
    return forSideToMove(pos, favoredSide, KnownWinValue + PawnValueEg + rankOf(pawn));
}

// Rook against pawn: a win when the strong king controls the pawn's path or
// the weak king is too far from both the pawn and the rook; otherwise a
// race measured in king tempi.
template <>
Value Endgame<KRKP>::evaluateEndgame(const Position& pos) const {
    Color strong = favoredSide, weak = defendingSide;
    Square sK = pos.kingSquare(strong), wK = pos.kingSquare(weak);
    Square rook = lowestSquare(pos.pieces(strong, Rook));
    Square pawn = lowestSquare(pos.pieces(weak, Pawn));
    Square queening = relativeSquare(weak, makeSquare(fileOf(pawn), 7));
    bool weakToMove = pos.sideToMove() == weak;
    bool strongToMove = !weakToMove;
    Value v;

    if (fileOf(sK) == fileOf(pawn) && relativeRank(strong, pawn) > relativeRank(strong, sK))
        v = RookValueEg - distance(sK, pawn);
    else if (distance(wK, pawn) >= 3 + weakToMove && distance(wK, rook) >= 3)
        v = RookValueEg - distance(sK, pawn);
    else if (relativeRank(strong, wK) <= 2 && distance(wK, pawn) == 1 && relativeRank(strong, sK) >= 3 &&
             distance(sK, pawn) > 2 + strongToMove)
        v = 80 - 8 * distance(sK, pawn);
    else {
        Square front = pawn + pawnPush(weak);
        v = 200 - 8 * (distance(sK, front) - distance(wK, front) - distance(pawn, queening));
    }
    return forSideToMove(pos, strong, v);
}

// Rook against minor pieces: usually a draw, so only nudge the weak king to
// the edge (and, against a knight, away from its knight).
template <>
Value Endgame<KRKB>::evaluateEndgame(const Position& pos) const {
    return forSideToMove(pos, favoredSide, cornerDrive(pos.kingSquare(defendingSide)));
}

template <>
Value Endgame<KRKN>::evaluateEndgame(const Position& pos) const {
    Square weakKing = pos.kingSquare(defendingSide);
    Square knight = lowestSquare(pos.pieces(defendingSide, Knight));
    return forSideToMove(pos, favoredSide, cornerDrive(weakKing) + 20 * distance(weakKing, knight) - 20);
}

// Queen against a pawn on its seventh rank is a draw when the pawn is a rook
// or bishop pawn supported by its king (stalemate and the corner defence);
// otherwise the queen wins.
template <>
Value Endgame<KQKP>::evaluateEndgame(const Position& pos) const {
    Square sK = pos.kingSquare(favoredSide), wK = pos.kingSquare(defendingSide);
    Square pawn = lowestSquare(pos.pieces(defendingSide, Pawn));
    Value v = kingCloseness(sK, wK);
    int f = fileOf(pawn);
    bool fortress = relativeRank(defendingSide, pawn) == 6 && distance(wK, pawn) == 1 &&
                    (f == 0 || f == 2 || f == 5 || f == 7);
    if (!fortress) v += 2474;
    return forSideToMove(pos, favoredSide, v);
}

template <>
Value Endgame<KQKR>::evaluateEndgame(const Position& pos) const {
    Square sK = pos.kingSquare(favoredSide), wK = pos.kingSquare(defendingSide);
    return forSideToMove(pos, favoredSide, 1302 + cornerDrive(wK) + kingCloseness(sK, wK));
}

// ---------------------------------------------------------------------------
// Scale-factor evaluators

// Rook and pawn against rook: the classical drawing set-ups (the defending
// king in front of the pawn, the back-rank and side-checking defences) and
// the winning ones (the pawn far advanced with the king in support).
template <>
ScaleFactor Endgame<KRPKR>::evaluateEndgame(const Position& pos) const {
    Color strong = favoredSide, weak = defendingSide;
    int K = normalize(pos, strong, pos.kingSquare(strong));
    int P = normalize(pos, strong, lowestSquare(pos.pieces(strong, Pawn)));
    int R = normalize(pos, strong, lowestSquare(pos.pieces(strong, Rook)));
    int k = normalize(pos, strong, pos.kingSquare(weak));
    int r = normalize(pos, strong, lowestSquare(pos.pieces(weak, Rook)));
    auto file = [](int s) { return s & 7; };
    auto rank = [](int s) { return s >> 3; };
    auto dist = [](int a, int b) { return distance(Square(a), Square(b)); };

    int f = file(P), rk = rank(P);
    int Q = makeSquare(f, 7);
    int t = pos.sideToMove() == strong;

    if (rk <= 4 && dist(k, Q) <= 1 && K < 40 && (rank(r) == 5 || (rk <= 2 && rank(R) != 5)))
        return ScaleFactorDraw;
    if (rk == 5 && dist(k, Q) <= 1 && rank(K) + t <= 5 && (rank(r) == 0 || (!t && std::abs(file(r) - f) >= 3)))
        return ScaleFactorDraw;
    if (rk >= 5 && k == Q && rank(r) == 0 && (!t || dist(K, P) >= 2))
        return ScaleFactorDraw;
    if (P == SqA7 && R == SqA8 && (k == SqH7 || k == SqG7) && file(r) == 0 &&
        (rank(r) <= 2 || file(K) >= 3 || rank(K) <= 4))
        return ScaleFactorDraw;
    if (rk <= 4 && k == P + 8 && dist(K, P) - t >= 2 && dist(K, r) - t >= 2)
        return ScaleFactorDraw;
    if (rk == 6 && f != 0 && file(R) == f && R != Q && dist(K, Q) < dist(k, Q) - 2 + t && dist(K, Q) < dist(k, R) + t)
        return ScaleFactor(ScaleFactorMax - 2 * dist(K, Q));
    if (f != 0 && file(R) == f && R < P && dist(K, Q) < dist(k, Q) - 2 + t &&
        dist(K, P + 8) < dist(k, P + 8) - 2 + t &&
        (dist(k, R) + t >= 3 || (dist(K, Q) < dist(k, R) + t && dist(K, P + 8) < dist(k, P) + t)))
        return ScaleFactor(ScaleFactorMax - 8 * dist(P, Q) - 2 * dist(K, Q));
    if (rk <= 3 && k > P) {
        if (file(k) == f) return ScaleFactor(10);
        if (std::abs(file(k) - f) == 1 && dist(K, k) > 2) return ScaleFactor(24 - 2 * dist(K, k));
    }
    return ScaleFactorNone;
}

// Rook and rook pawn against bishop: drawish when the defending king reaches
// the queening corner or the bishop controls the pawn's path.
template <>
ScaleFactor Endgame<KRPKB>::evaluateEndgame(const Position& pos) const {
    Color strong = favoredSide;
    if (!(pos.pieces(Pawn) & (FileABoard | FileHBoard))) return ScaleFactorNone;

    Square sK = pos.kingSquare(strong), wK = pos.kingSquare(defendingSide);
    Square bishop = lowestSquare(pos.pieces(defendingSide, Bishop));
    Square pawn = lowestSquare(pos.pieces(strong, Pawn));
    int rr = relativeRank(strong, pawn);
    int push = pawnPush(strong);

    if (rr == 4) {
        if (oppositeColors(bishop, pawn)) return ScaleFactorNone;
        int d = distance(pawn + 3 * push, wK);
        if (d <= 2 && !(d == 0 && int(wK) == int(sK) + 2 * push)) return ScaleFactor(24);
        return ScaleFactor(48);
    }
    if (rr == 5 && distance(pawn + 2 * push, wK) <= 1 && (StepAttackTable[Bishop][bishop] & bit(pawn + push)) &&
        fileDistance(bishop, pawn) >= 2)
        return ScaleFactor(8);
    return ScaleFactorNone;
}

// Two pawns against one with rooks: drawish when neither pawn is passed and
// the defending king stands in front of both.
template <>
ScaleFactor Endgame<KRPPKRP>::evaluateEndgame(const Position& pos) const {
    Color strong = favoredSide;
    Bitboard pawns = pos.pieces(strong, Pawn);
    Square p1 = lowestSquare(pawns), p2 = highestSquare(pawns);
    Square wK = pos.kingSquare(defendingSide);
    Bitboard weakPawns = pos.pieces(defendingSide, Pawn);

    if (!(weakPawns & passedPawnSpan(strong, p1)) || !(weakPawns & passedPawnSpan(strong, p2)))
        return ScaleFactorNone;

    int m = std::max(relativeRank(strong, p1), relativeRank(strong, p2));
    if (fileDistance(wK, p1) <= 1 && fileDistance(wK, p2) <= 1 && relativeRank(strong, wK) > m)
        return ScaleFactor(7 * m);
    return ScaleFactorNone;
}

// Same-coloured bishops: a draw when the defending king blocks the pawn on a
// square the strong bishop cannot attack (or far enough back). Opposite
// colours: a draw anyway.
template <>
ScaleFactor Endgame<KBPKB>::evaluateEndgame(const Position& pos) const {
    Color strong = favoredSide;
    Square pawn = lowestSquare(pos.pieces(strong, Pawn));
    Square strongBishop = lowestSquare(pos.pieces(strong, Bishop));
    Square weakBishop = lowestSquare(pos.pieces(defendingSide, Bishop));
    Square wK = pos.kingSquare(defendingSide);

    if ((forwardFileBoard(strong, pawn) & bit(wK)) &&
        (oppositeColors(wK, strongBishop) || relativeRank(strong, wK) <= 5))
        return ScaleFactorDraw;
    if (oppositeColors(strongBishop, weakBishop)) return ScaleFactorDraw;
    return ScaleFactorNone;
}

// Opposite bishops with two pawns: a draw when the defending king sits on a
// blockade square the strong bishop cannot reach and the other blockade
// square is covered by the defending bishop.
template <>
ScaleFactor Endgame<KBPPKB>::evaluateEndgame(const Position& pos) const {
    Color strong = favoredSide;
    Square b1 = lowestSquare(pos.pieces(strong, Bishop));
    Square b2 = lowestSquare(pos.pieces(defendingSide, Bishop));
    if (!oppositeColors(b1, b2)) return ScaleFactorNone;

    Square wK = pos.kingSquare(defendingSide);
    Bitboard pawns = pos.pieces(strong, Pawn);
    Square p1 = highestSquare(pawns), p2 = lowestSquare(pawns);
    Square front = relativeRank(strong, p1) < relativeRank(strong, p2) ? p2 : p1;
    Square other = front == p1 ? p2 : p1;
    Square block1 = front + pawnPush(strong);
    Square block2 = makeSquare(fileOf(other), rankOf(front));

    switch (fileDistance(p1, p2)) {
    case 0:
        if (fileOf(wK) == fileOf(block1) && relativeRank(strong, block1) <= relativeRank(strong, wK) &&
            oppositeColors(wK, b1))
            return ScaleFactorDraw;
        return ScaleFactorNone;
    case 1:
        if (wK == block1 && oppositeColors(wK, b1) &&
            (b2 == block2 || (attacksFrom<Bishop>(block2, pos.pieces()) & bit(b2)) || rankDistance(p1, p2) >= 2))
            return ScaleFactorDraw;
        if (wK == block2 && oppositeColors(wK, b1) &&
            (b2 == block1 || (attacksFrom<Bishop>(block1, pos.pieces()) & bit(b2))))
            return ScaleFactorDraw;
        return ScaleFactorNone;
    default:
        return ScaleFactorNone;
    }
}

// Bishop and pawn against knight: a draw when the defending king blocks the
// pawn on a square the bishop cannot attack, or on the sixth rank or below.
template <>
ScaleFactor Endgame<KBPKN>::evaluateEndgame(const Position& pos) const {
    Color strong = favoredSide;
    Square pawn = lowestSquare(pos.pieces(strong, Pawn));
    Square bishop = lowestSquare(pos.pieces(strong, Bishop));
    Square wK = pos.kingSquare(defendingSide);
    if (fileOf(wK) == fileOf(pawn) && relativeRank(strong, pawn) < relativeRank(strong, wK) &&
        (oppositeColors(wK, bishop) || relativeRank(strong, wK) <= 5))
        return ScaleFactorDraw;
    return ScaleFactorNone;
}

// A lone bishop with pawns: the wrong rook pawn, and the b/g-file blockade
// where the defending pawn on its second rank holds.
template <>
ScaleFactor Endgame<BishopAndPawns>::evaluateEndgame(const Position& pos) const {
    Color strong = favoredSide, weak = defendingSide;
    Bitboard strongPawns = pos.pieces(strong, Pawn), allPawns = pos.pieces(Pawn);
    Square bishop = lowestSquare(pos.pieces(strong, Bishop));
    Square sK = pos.kingSquare(strong), wK = pos.kingSquare(weak);

    if (!(strongPawns & ~FileABoard) || !(strongPawns & ~FileHBoard)) {
        Square queening = relativeSquare(strong, makeSquare(fileOf(lowestSquare(strongPawns)), 7));
        if (oppositeColors(queening, bishop) && distance(queening, wK) <= 1) return ScaleFactorDraw;
    }

    bool bFile = !(allPawns & ~FileMask(1)), gFile = !(allPawns & ~FileMask(6));
    if ((bFile || gFile) && pos.nonPawnMaterial(weak) == 0 && pos.count(weak, Pawn) >= 1) {
        Bitboard weakPawns = pos.pieces(weak, Pawn);
        Square w = strong == White ? highestSquare(weakPawns) : lowestSquare(weakPawns);
        if (relativeRank(strong, w) == 6 && (strongPawns & bit(w + pawnPush(weak))) &&
            (oppositeColors(bishop, w) || pos.count(strong, Pawn) == 1)) {
            if (relativeRank(strong, wK) >= 6 && distance(w, wK) <= std::min(distance(w, sK), 2))
                return ScaleFactorDraw;
            return ScaleFactorNone;
        }
    }
    return ScaleFactorNone;
}

// Queen against rook and pawns: the fortress with the rook on the third rank
// defended by a pawn and the king tucked behind it.
template <>
ScaleFactor Endgame<QueenVsRookAndPawns>::evaluateEndgame(const Position& pos) const {
    Color strong = favoredSide, weak = defendingSide;
    Square sK = pos.kingSquare(strong), wK = pos.kingSquare(weak);
    Square rook = lowestSquare(pos.pieces(weak, Rook));
    if (relativeRank(weak, wK) <= 1 && relativeRank(weak, sK) >= 3 && relativeRank(weak, rook) == 2 &&
        (pos.pieces(weak, Pawn) & StepAttackTable[King][wK] & PawnAttackTable[strong][rook]))
        return ScaleFactorDraw;
    return ScaleFactorNone;
}

// Rook pawns only, all in front of the defending king: it reaches the corner.
template <>
ScaleFactor Endgame<PawnsVsKing>::evaluateEndgame(const Position& pos) const {
    Bitboard pawns = pos.pieces(favoredSide, Pawn);
    Square wK = pos.kingSquare(defendingSide);
    if (!(pawns & ~(FileABoard | FileHBoard)) && !(pawns & ~passedPawnSpan(defendingSide, wK)))
        return ScaleFactorDraw;
    return ScaleFactorNone;
}

// One pawn each: while the strong pawn is not far advanced (or is a rook
// pawn), treat the position as KPK and take the bitbase's draws.
template <>
ScaleFactor Endgame<PawnVsPawn>::evaluateEndgame(const Position& pos) const {
    Square pawn = normalize(pos, favoredSide, lowestSquare(pos.pieces(favoredSide, Pawn)));
    if (rankOf(pawn) >= 4 && fileOf(pawn) != 0) return ScaleFactorNone;
    return kpkWin(pos, favoredSide) ? ScaleFactorNone : ScaleFactorDraw;
}

// ---------------------------------------------------------------------------
// Registry

namespace {

template <EndgameCode E>
void registerCode(std::string_view code) {
    for (Color c : {White, Black}) {
        PlyState scratch{};
        Position pos;
        pos.setFromEndgameCode(code, c, &scratch);
        Registry.add(pos.materialKey(), std::unique_ptr<EndgameBase<EndgameResult<E>>>(std::make_unique<Endgame<E>>(c)));
    }
}

} // namespace

void EndgameRegistry::clear() {
    valueMap.clear();
    scaleMap.clear();
}

const EndgameBase<Value>* EndgameRegistry::findValue(Key key) const {
    auto it = valueMap.find(key);
    return it == valueMap.end() ? nullptr : it->second.get();
}

const EndgameBase<ScaleFactor>* EndgameRegistry::findScale(Key key) const {
    auto it = scaleMap.find(key);
    return it == scaleMap.end() ? nullptr : it->second.get();
}

void initEndgames() {
    Registry.clear();
    registerCode<KPK>("KPK");
    registerCode<KNNK>("KNNK");
    registerCode<KBNK>("KBNK");
    registerCode<KRKP>("KRKP");
    registerCode<KRKB>("KRKB");
    registerCode<KRKN>("KRKN");
    registerCode<KQKP>("KQKP");
    registerCode<KQKR>("KQKR");
    registerCode<KNNKP>("KNNKP");

    registerCode<KRPKR>("KRPKR");
    registerCode<KRPKB>("KRPKB");
    registerCode<KBPKB>("KBPKB");
    registerCode<KBPKN>("KBPKN");
    registerCode<KBPPKB>("KBPPKB");
    registerCode<KRPPKRP>("KRPPKRP");
}

const EndgameBase<Value>* lookupValueEndgame(Key materialKey) { return Registry.findValue(materialKey); }
const EndgameBase<ScaleFactor>* lookupScaleEndgame(Key materialKey) { return Registry.findScale(materialKey); }

namespace {

// The generic evaluators apply to whole families of material, so they are not
// in the registry; one immutable instance per strong side, made on first use.
template <EndgameCode E>
const EndgameBase<EndgameResult<E>>& genericEndgame(Color strong) {
    static const Endgame<E> instances[ColorCount] = {Endgame<E>(White), Endgame<E>(Black)};
    return instances[strong];
}

} // namespace

const EndgameBase<Value>& matingMaterialEndgame(Color strong) { return genericEndgame<MatingMaterialVsKing>(strong); }

const EndgameBase<ScaleFactor>& bishopAndPawnsEndgame(Color strong) { return genericEndgame<BishopAndPawns>(strong); }

const EndgameBase<ScaleFactor>& queenVsRookAndPawnsEndgame(Color strong) {
    return genericEndgame<QueenVsRookAndPawns>(strong);
}

const EndgameBase<ScaleFactor>& pawnsVsKingEndgame(Color strong) { return genericEndgame<PawnsVsKing>(strong); }

const EndgameBase<ScaleFactor>& pawnVsPawnEndgame(Color strong) { return genericEndgame<PawnVsPawn>(strong); }

} // namespace Brantoxel::Eval
