/*
 * Fills the random keys that the position, pawn and material keys are XORed from, and the table of
 * piece values that a position's placement score is summed from. Both initialisers must run before
 * the first position is set up: setDerivedState and putPiece fold in whatever the tables hold at
 * that moment, and a later refill would leave those sums out of step with every following update.
 * Neither function reads any position.
 */
#include <algorithm>

#include "core/random.h"
#include "position/position.h"

namespace Brantoxel {

namespace Keys {
// Used in two ways: with a square as second index for the position and pawn keys, and with a
// running count for the material key, where two white rooks contribute entries 0 and 1 of
// WhiteRook.
Key PieceSquareKeys[PieceCount][SquareCount];
Key EnPassantKeys[8];
// Indexed by the whole set of rights, so a change swaps one entry for another; the entry for no
// rights is XORed in as well.
Key CastlingKeys[CastlingRightCount];
Key SideKey;
Key NoPawnsKey;

constexpr uint64_t KeySeed = 1070372;

void init() {
    RandomGenerator rng(KeySeed);
    // Codes that are no piece are skipped and keep zero entries. The order of the draws decides
    // every key, so reordering these loops changes them all.
    for (Piece pc : {WhitePawn, WhiteKnight, WhiteBishop, WhiteRook, WhiteQueen, WhiteKing,
                     BlackPawn, BlackKnight, BlackBishop, BlackRook, BlackQueen, BlackKing})
        for (Square s = SqA1; s <= SqH8; ++s) PieceSquareKeys[pc][s] = rng.next();
    for (Key& k : EnPassantKeys) k = rng.next();
    for (Key& k : CastlingKeys) k = rng.next();
    SideKey = rng.next();
    NoPawnsKey = rng.next();
}
} // namespace Keys

PhaseScore PieceSquareTable[PieceCount][SquareCount];

namespace {

#define S makeScore
// Placement bonus by piece type; [type][rank][file folded to a..d]
constexpr PhaseScore PieceBonus[PieceTypeCount][8][4] = {
    {},
    {},
    {   // Knight
        {S(-175, -96), S(-92, -65), S(-74, -49), S(-73, -21)},
        {S(-77, -67), S(-41, -54), S(-27, -18), S(-15, 8)},
        {S(-61, -40), S(-17, -27), S(6, -8), S(12, 29)},
        {S(-35, -35), S(8, -2), S(40, 13), S(49, 28)},
        {S(-34, -45), S(13, -16), S(44, 9), S(51, 39)},
        {S(-9, -51), S(22, -44), S(58, -16), S(53, 17)},
        {S(-67, -69), S(-27, -50), S(4, -51), S(37, 12)},
        {S(-201, -100), S(-83, -88), S(-56, -56), S(-26, -17)}},
    {   // Bishop
        {S(-37, -40), S(-4, -21), S(-6, -26), S(-16, -8)},
        {S(-11, -26), S(6, -9), S(13, -12), S(3, 1)},
        {S(-5, -11), S(15, -1), S(-4, -1), S(12, 7)},
        {S(-4, -14), S(8, -4), S(18, 0), S(27, 12)},
        {S(-8, -12), S(20, -1), S(15, -10), S(22, 11)},
        {S(-11, -21), S(4, 4), S(1, 3), S(8, 4)},
        {S(-12, -22), S(-10, -14), S(4, -1), S(0, 1)},
        {S(-34, -32), S(1, -29), S(-10, -26), S(-16, -17)}},
    {   // Rook
        {S(-31, -9), S(-20, -13), S(-14, -10), S(-5, -9)},
        {S(-21, -12), S(-13, -9), S(-8, -1), S(6, -2)},
        {S(-25, 6), S(-11, -8), S(-1, -2), S(3, -6)},
        {S(-13, -6), S(-5, 1), S(-4, -9), S(-6, 7)},
        {S(-27, -5), S(-15, 8), S(-4, 7), S(3, -6)},
        {S(-22, 6), S(-2, 1), S(6, -7), S(12, 10)},
        {S(-2, 4), S(12, 5), S(16, 20), S(18, -5)},
        {S(-17, 18), S(-19, 0), S(-1, 19), S(9, 13)}},
    {   // Queen
        {S(3, -69), S(-5, -57), S(-5, -47), S(4, -26)},
        {S(-3, -54), S(5, -31), S(8, -22), S(12, -4)},
        {S(-3, -39), S(6, -18), S(13, -9), S(7, 3)},
        {S(4, -23), S(5, -3), S(9, 13), S(8, 24)},
        {S(0, -29), S(14, -6), S(12, 9), S(5, 21)},
        {S(-4, -38), S(10, -18), S(6, -11), S(8, 1)},
        {S(-5, -50), S(6, -27), S(10, -24), S(8, -8)},
        {S(-2, -74), S(-2, -52), S(1, -43), S(-2, -34)}},
    {   // King
        {S(271, 1), S(327, 45), S(271, 85), S(198, 76)},
        {S(278, 53), S(303, 100), S(234, 133), S(179, 135)},
        {S(195, 88), S(258, 130), S(169, 169), S(120, 175)},
        {S(164, 103), S(190, 156), S(138, 172), S(98, 172)},
        {S(154, 96), S(179, 166), S(105, 199), S(70, 199)},
        {S(123, 92), S(145, 172), S(81, 184), S(31, 191)},
        {S(88, 47), S(120, 121), S(65, 116), S(33, 131)},
        {S(59, 11), S(89, 59), S(45, 73), S(-1, 78)}},
};

// [rank][file]; ranks 1 and 8 are empty.
constexpr PhaseScore PawnBonus[8][8] = {
    {},
    {S(2, -8), S(4, -6), S(11, 9), S(18, 5), S(16, 16), S(21, 6), S(9, -6), S(-3, -18)},
    {S(-9, -9), S(-15, -7), S(11, -10), S(15, 5), S(31, 2), S(23, 3), S(6, -8), S(-20, -5)},
    {S(-3, 7), S(-20, 1), S(8, -8), S(19, -2), S(39, -14), S(17, -13), S(2, -11), S(-5, -6)},
    {S(11, 12), S(-4, 6), S(-11, 2), S(2, -6), S(11, -5), S(0, -4), S(-12, 14), S(5, 9)},
    {S(3, 27), S(-11, 18), S(-6, 19), S(22, 29), S(-8, 30), S(-5, 9), S(-14, 8), S(-11, 14)},
    {S(-7, -1), S(6, -14), S(-2, 13), S(-11, 22), S(4, 24), S(-14, 17), S(10, 7), S(-9, 7)},
    {},
};
#undef S

} // namespace

// White's entries are computed and Black's derived as their negated mirror image, so a plain sum
// over the board gives White's score minus Black's.
void initPieceSquareTable() {
    for (int t = Pawn; t <= King; ++t) {
        for (Square s = SqA1; s <= SqH8; ++s) {
            int file = fileOf(s), rank = rankOf(s);
            // Files e to h fold onto d to a: a knight on g1 has file 6, folded to 1, and gets
            // S(-92, -65). Pawns use all eight files because their table is not symmetric.
            PhaseScore bonus = t == Pawn ? PawnBonus[rank][file]
                                         : PieceBonus[t][rank][std::min(file, 7 - file)];
            // Material is part of the entry, so putting a piece on the board or taking it off
            // updates material and placement in one addition.
            PhaseScore entry = makeScore(MidgamePieceValue[t], EndgamePieceValue[t]) + bonus;
            PieceSquareTable[t][s] = entry;
            PieceSquareTable[t + 8][flipRank(s)] = -entry;
        }
    }
}

} // namespace Brantoxel
