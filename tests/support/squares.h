#pragma once
// A square set written as a list of squares, for readable expectations.

#include <initializer_list>

#include "core/bitboard.h"

namespace Brantoxel::Testing {

inline Bitboard squares(std::initializer_list<Square> list) {
    Bitboard b = 0;
    for (Square s : list) b |= bit(s);
    return b;
}

} // namespace Brantoxel::Testing
