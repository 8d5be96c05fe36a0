/*
 * Unpacks a 32-byte record into the features and targets of one sample. Pieces are collected first
 * and features numbered afterwards, because each perspective's numbering depends on its own king.
 * When decoding fails, the sample may be partly written.
 */
#include "sample.h"

#include <bit>

#include "core/score.h"

namespace Brantoxel::Train {

namespace {

bool validPiece(int code) { return (code >= 1 && code <= 6) || (code >= 9 && code <= 14); }

} // namespace

// Integer arithmetic: 16 pawns, no pieces and a clock of 10 give 8064/32 + 580 - 40 = 792.
int materialScale(int pawns, int nonPawnMaterial, int halfmoveClock) {
    return (pawns * 504 + nonPawnMaterial) / 32 + 580 - 4 * halfmoveClock;
}

// Bit 0 of this byte is the side to move; the four bits above it are the castling rights.
bool canMirror(const Record& record) { return (record.bytes[24] >> 1 & 15) == 0; }

// Reads the fields straight from the bytes (layout in
// datagen/training_data.h): this runs for every sample of every step.
bool decodeRecord(const Record& record, Sample& sample, bool mirrored) {
    const auto& r = record.bytes;
    uint64_t occupancy = 0;
    for (int i = 7; i >= 0; --i) occupancy = occupancy << 8 | r[i];
    // Keeps the arrays below and the 16 bytes of piece codes within bounds.
    if (std::popcount(occupancy) > 32) return false;

    Piece pieces[32];
    Square squares[32];
    Square kings[ColorCount] = {SquareNone, SquareNone};
    int count = 0, pawns = 0, nonPawnMaterial = 0;
    for (; occupancy; occupancy &= occupancy - 1, ++count) {
        // Codes follow the occupied squares in ascending order, low half of the byte first.
        // Mirroring changes only the stored square, so this pairing holds.
        const int nibble = (r[8 + count / 2] >> (4 * (count % 2))) & 15;
        if (!validPiece(nibble)) return false;
        const Piece pc = Piece(nibble);
        const Square s = Square(std::countr_zero(occupancy) ^ (mirrored ? 7 : 0));
        if (typeOf(pc) == King) {
            if (kings[colorOf(pc)] != SquareNone) return false;
            kings[colorOf(pc)] = s;
        }
        pawns += typeOf(pc) == Pawn;
        nonPawnMaterial += typeOf(pc) == Pawn ? 0 : MidgamePieceValue[pc];
        pieces[count] = pc;
        squares[count] = s;
    }
    if (kings[White] == SquareNone || kings[Black] == SquareNone) return false;

    for (Color c : {White, Black}) {
        const Square king = Eval::NNUE::orient(c, kings[c]);
        int n = 0;
        for (int i = 0; i < count; ++i)
            if (typeOf(pieces[i]) != King)
                sample.features[c][n++] = uint16_t(Eval::NNUE::featureIndex(c, king, pieces[i], squares[i]));
        sample.featureCount = n;
    }
    sample.sideToMove = Color(r[24] & 1);
    sample.halfmoveClock = r[26];
    sample.materialScale = materialScale(pawns, nonPawnMaterial, sample.halfmoveClock);
    // Low byte first and signed: 0x9C, 0xFF gives -100.
    sample.score = float(int16_t(r[28] | r[29] << 8));
    // Stored in half points from White's view: 2 is a White win, so 0 for Black to move.
    const float whiteResult = r[27] / 2.0f;
    sample.result = sample.sideToMove == White ? whiteResult : 1 - whiteResult;
    return r[27] <= 2;
}

} // namespace Brantoxel::Train
