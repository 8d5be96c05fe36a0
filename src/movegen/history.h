#pragma once
// Move-ordering statistics of one search thread.
//
// Every entry is a signed 16-bit counter that the search raises for moves
// that caused a cut-off and lowers for those that did not. Updates are
// damped: e += b - e * |b| / D, so an entry moves towards the bound D as it
// is rewarded and can never leave [-D, D] while |b| <= D. Small entries keep
// whole tables cache-friendly; the four follow-up tables (2 MiB each) are
// the only large ones.
//
// Tables, with their index order:
//   FromToHistory     [colour of the mover][from * 64 + to]
//   EarlyPlyHistory   [ply from the root, 0-3][from * 64 + to]
//   CaptureHistory    [moving piece][destination][captured type]
//   PieceDestHistory  [moving piece][destination]
//   FollowUpHistory   [piece][destination] of a move already played, holding
//                     the PieceDestHistory that scores the moves after it
//   ReplyMoveTable    [piece][destination] of the previous move: the quiet
//                     move that last refuted it
//
// Reset values: everything zero, except that in each follow-up table the
// inner table at [NoPiece][square 0] reads -1 everywhere. The search points
// the null move and the frames above the root at that table, so it must
// never look like a good follow-up. The tables are owned by a Thread and
// written only by its own search, so nothing here is atomic.

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "core/types.h"

namespace Brantoxel {

template <int Bound>
class DampedEntry {
public:
    static constexpr int Limit = Bound;

    constexpr DampedEntry(int v = 0) : value(int16_t(v)) {}
    operator int() const { return value; }

    void update(int bonus) {
        assert(bonus >= -Bound && bonus <= Bound);
        int magnitude = bonus < 0 ? -bonus : bonus;
        value = int16_t(value + bonus - value * magnitude / Bound);
    }

private:
    int16_t value;
};

// Nested fixed arrays whose fill() reaches the innermost elements.
template <typename T, size_t Size, size_t... Sizes>
struct StatsArray : std::array<StatsArray<T, Sizes...>, Size> {
    void fill(const T& v) {
        for (auto& inner : *this) inner.fill(v);
    }
};

template <typename T, size_t Size>
struct StatsArray<T, Size> : std::array<T, Size> {};

constexpr int FromToCount = 4096;
constexpr int EarlyPlies = 4;

struct FromToHistory : StatsArray<DampedEntry<13365>, ColorCount, FromToCount> {
    void reset() { fill(0); }
};

struct EarlyPlyHistory : StatsArray<DampedEntry<10692>, EarlyPlies, FromToCount> {
    void reset() { fill(0); }

    // Between searches the root moves two plies on: the rows for plies 2 and
    // 3 become those for plies 0 and 1.
    void age() {
        (*this)[0] = (*this)[2];
        (*this)[1] = (*this)[3];
        (*this)[2].fill(0);
        (*this)[3].fill(0);
    }
};

struct CaptureHistory : StatsArray<DampedEntry<10692>, PieceCount, SquareCount, PieceTypeCount> {
    void reset() { fill(0); }
};

struct PieceDestHistory : StatsArray<DampedEntry<29952>, PieceCount, SquareCount> {};

struct FollowUpHistory : StatsArray<PieceDestHistory, PieceCount, SquareCount> {
    void reset() {
        for (auto& row : *this)
            for (PieceDestHistory& table : row) table.fill(0);
        (*this)[NoPiece][SqA1].fill(-1);
    }
    // The table that stands for "no real move played here".
    PieceDestHistory& sentinel() { return (*this)[NoPiece][SqA1]; }
};

struct ReplyMoveTable : StatsArray<Move, PieceCount, SquareCount> {
    void reset() { fill(MoveNone); }
};

// Everything one search thread learns, about 8.3 MiB. A Thread holds it on
// the heap, so threads stay cheap to create anywhere, stack included.
struct alignas(64) HistoryTables {
    FromToHistory fromToHistory;
    EarlyPlyHistory earlyPlyHistory;
    CaptureHistory captureHistory;
    ReplyMoveTable replyMoveTable;
    FollowUpHistory followUpHistory[2][2];  // [in check][previous move capture or promotion]

    void reset() {
        fromToHistory.reset();
        earlyPlyHistory.reset();
        captureHistory.reset();
        replyMoveTable.reset();
        for (auto& byCapture : followUpHistory)
            for (FollowUpHistory& table : byCapture) table.reset();
    }
};

} // namespace Brantoxel
