/*
 * Computes the network's evaluation in plain loops straight from the position and the parameters,
 * keeping nothing between calls. referenceEvaluate fills both colours' accumulators from the
 * pieces on the board, then passes them through two hidden layers and the output layer, with the
 * side to move's half first.
 */
#include "support/network_reference.h"

#include <algorithm>

namespace Brantoxel::Testing {

using namespace Eval::NNUE;

void referenceAccumulator(const Position& pos, const InputTransform& transform, int16_t out[2][256]) {
    for (Color c : {White, Black}) {
        auto rotate = [c](int s) { return c == White ? s : 63 - s; };
        int king = rotate(pos.kingSquare(c));
        for (int j = 0; j < 256; ++j) out[c][j] = transform.biases[j];
        for (int s = 0; s < 64; ++s) {
            Piece pc = pos.pieceOn(Square(s));
            if (pc == NoPiece || typeOf(pc) == King) continue;
            int offset = 1 + 128 * (typeOf(pc) - 1) + (colorOf(pc) == c ? 0 : 64);
            // With the king on square 4 and an own piece of type 1 on square 12, both after
            // rotation: 641 * 4 + 1 + 12 = 2577. An enemy piece adds 64.
            int feature = 641 * king + offset + rotate(s);
            // The cast wraps each sum to 16 bits, as networks with full-range weights need.
            for (int j = 0; j < 256; ++j) out[c][j] = int16_t(out[c][j] + transform.weights[feature][j]);
        }
    }
}

int32_t referenceOutput(const int16_t values[2][256], Color us, const LayerStack& layers) {
    int input[512];
    for (int j = 0; j < 256; ++j) {
        input[j] = std::clamp<int>(values[us][j], 0, 127);
        input[256 + j] = std::clamp<int>(values[~us][j], 0, 127);
    }
    int hidden1[32], hidden2[32];
    for (int i = 0; i < 32; ++i) {
        int64_t s = layers.hiddenLayer1.biases[i];
        for (int j = 0; j < 512; ++j) s += layers.hiddenLayer1.weights[i][j] * input[j];
        // A sum of 8200 gives 128, cut to 127.
        hidden1[i] = int(std::clamp<int64_t>(s / 64 - (s % 64 < 0), 0, 127));  // floor division
    }
    for (int i = 0; i < 32; ++i) {
        int64_t s = layers.hiddenLayer2.biases[i];
        for (int j = 0; j < 32; ++j) s += layers.hiddenLayer2.weights[i][j] * hidden1[j];
        hidden2[i] = int(std::clamp<int64_t>(s / 64 - (s % 64 < 0), 0, 127));
    }
    int64_t o = layers.outputLayer.biases[0];
    for (int j = 0; j < 32; ++j) o += layers.outputLayer.weights[0][j] * hidden2[j];
    return int32_t(o);
}

int referenceEvaluate(const Position& pos, const Network& net) {
    int16_t values[2][256];
    referenceAccumulator(pos, *net.transform, values);
    // This division truncates toward zero, unlike the hidden layers': -17 gives -1.
    return referenceOutput(values, pos.sideToMove(), *net.layers) / 16;
}

} // namespace Brantoxel::Testing
