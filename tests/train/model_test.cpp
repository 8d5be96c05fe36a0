#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "datagen/training_data.h"
#include "eval/nnue/features.h"
#include "position/position.h"
#include "train/dataset.h"
#include "train/loss.h"
#include "train/model.h"
#include "train/quantization.h"
#include "train/trainer.h"

using namespace Brantoxel;
using namespace Brantoxel::Train;

namespace {

// The tests index into this list, so order matters: entries 0 and 1 hold castling rights and
// cannot be mirrored, entry 3 has Black to move, and the trainer test pairs each entry with the
// score at the same index.
const char* const Fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "3rk3/p2p1pb1/bN3nNB/2pRQ3/1p6/8/PPP1BPpP/4KR2 b - - 40 12",
    "6k1/5ppp/8/8/8/8/1q3PPP/3R2K1 b - - 7 30",
};

// The generator's record of a FEN, packed by the generator's own code.
Record recordOf(const std::string& fen, int score, int whiteResult) {
    PlyState state;
    Position pos;
    pos.setFromFen(fen, false, &state, nullptr);
    Record r = Datagen::packRecord(pos, score, 0);
    // The result goes into the record separately and is counted from White's side: 0 is a Black
    // win whoever is to move.
    Datagen::setResult(r, Datagen::GameResult(whiteResult));
    return r;
}

Sample sampleOf(const std::string& fen, int score, int whiteResult) {
    Sample s;
    EXPECT_TRUE(decodeRecord(recordOf(fen, score, whiteResult), s)) << fen;
    return s;
}

// Weights as forward reads them: the dense tensors from model, the transform as folded rows of
// HalfDims floats, feature f starting at f * HalfDims. quantizedFolded takes its size from folded,
// so folded has to be declared first.
struct FloatWeights {
    Model model;
    std::vector<float> folded = std::vector<float>(size_t(FeatureCount) * HalfDims);
    std::vector<float> quantizedFolded = folded;

    explicit FloatWeights(uint64_t seed) {
        model.initialise(seed);
        // Real rows apart from their factors, so the factorizer's sum matters.
        std::mt19937_64 random(seed + 1);
        std::uniform_real_distribution<float> uniform(-0.05f, 0.05f);
        // The new rows must be in place before the folding below, because folded is a computed
        // copy that later changes to this tensor do not reach.
        for (float& w : model.tensors[TransformWeights]) w = uniform(random);
        for (int offset = 0; offset < FactorCount; ++offset)
            foldOffset(model, offset, folded.data(), quantizedFolded.data());
    }

    WeightView view() {
        WeightView w{folded.data(), {}, false};
        for (Tensor id : DenseTensors) w.dense[id] = model[id];
        return w;
    }
};

float lossOf(FloatWeights& weights, const Sample& sample, const LossSettings& settings) {
    Pass pass;
    forward(weights.view(), sample, pass);
    return lossTerm(pass.output, sample, settings).loss;
}

} // namespace

// The samples carry the engine's features: decoding a record gives exactly
// the indices the engine's accumulator refresh lists.
TEST(TrainSample, DecodingGivesTheEnginesFeatures) {
    for (const char* fen : Fens) {
        PlyState state;
        Position pos;
        pos.setFromFen(fen, false, &state, nullptr);
        const Sample s = sampleOf(fen, 100, 1);
        for (Color c : {White, Black}) {
            Eval::NNUE::FeatureIndexList active;
            Eval::NNUE::appendActiveFeatures(pos, c, active);
            ASSERT_EQ(active.count, s.featureCount) << fen;
            for (int k = 0; k < active.count; ++k) EXPECT_EQ(active.index[k], s.features[c][k]) << fen;
        }
        EXPECT_EQ(pos.sideToMove(), s.sideToMove);
        const int pawns = pos.count(WhitePawn) + pos.count(BlackPawn);
        EXPECT_EQ(materialScale(pawns, pos.nonPawnMaterial(), pos.halfmoveClock()), s.materialScale) << fen;
    }
    // Results turn to the side to move's view: Black won, Black to move.
    EXPECT_EQ(1.0f, sampleOf(Fens[3], 0, 0).result);
}

// A reflected sample is the reflection's own sample, features and all, and
// only positions that cannot castle are reflected.
TEST(TrainSample, MirroringDecodesTheReflectedPosition) {
    // Each rank is reversed, so 3R2K1 becomes 1K2R3 and the en passant square d6 becomes e6;
    // colours, side to move and clocks stay.
    const struct {
        const char* fen;
        const char* reflected;
    } cases[] = {
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "8/5p2/4p3/r5PK/k1p3R1/8/1P1P4/8 w - - 0 1"},
        {"6k1/5ppp/8/8/8/8/1q3PPP/3R2K1 b - - 7 30", "1k6/ppp5/8/8/8/8/PPP3q1/1K2R3 b - - 7 30"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "3k4/8/8/3Pp3/8/8/8/3K4 w - e6 0 1"},
    };
    for (const auto& c : cases) {
        const Record record = recordOf(c.fen, 120, 2);
        ASSERT_TRUE(canMirror(record)) << c.fen;
        Sample mirrored;
        ASSERT_TRUE(decodeRecord(record, mirrored, true));
        const Sample expected = sampleOf(c.reflected, 120, 2);
        ASSERT_EQ(expected.featureCount, mirrored.featureCount) << c.fen;
        for (Color side : {White, Black}) {
            // Reflection can change the order in which pieces are met, and a sum of feature rows
            // does not depend on order, so the lists are compared sorted.
            std::vector<uint16_t> got(mirrored.features[side], mirrored.features[side] + mirrored.featureCount);
            std::vector<uint16_t> want(expected.features[side], expected.features[side] + expected.featureCount);
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(want, got) << c.fen;
        }
        EXPECT_EQ(expected.sideToMove, mirrored.sideToMove);
        EXPECT_EQ(expected.materialScale, mirrored.materialScale);
        EXPECT_EQ(expected.result, mirrored.result);
    }
    for (const char* fen : {Fens[0], Fens[1], "4k2r/8/8/8/8/8/8/4K3 b k - 0 1"})
        EXPECT_FALSE(canMirror(recordOf(fen, 0, 1))) << fen;
}

// Backpropagation against central differences of the loss, for weights of
// every layer and for the transform rows (through d loss / d accumulator).
TEST(TrainModel, GradientsMatchFiniteDifferences) {
    FloatWeights weights(5);
    const LossSettings settings{0.7f, 400, 28};
    // An error of 6e-8 in a loss, divided by 2 * Step = 0.002, becomes 3e-5, the absolute part of
    // the tolerance in check.
    constexpr float Step = 1e-3f;
    int checked = 0, agreeing = 0;
    for (const char* fen : Fens) {
        const Sample sample = sampleOf(fen, 150, 2);
        Pass pass;
        forward(weights.view(), sample, pass);
        const LossTerm term = lossTerm(pass.output, sample, settings);
        TensorSet gradients = zeroTensors(true);
        std::vector<float> accumulatorGradient(ColorCount * HalfDims);
        backward(weights.view(), pass, sample.sideToMove, term.gradient, gradients, accumulatorGradient.data());

        // The parameter must lie in weights.model or weights.folded, which lossOf reads afresh. It
        // is put back exactly, so each estimate moves one weight alone.
        auto numeric = [&](float* parameter) {
            const float saved = *parameter;
            *parameter = saved + Step;
            const double up = lossOf(weights, sample, settings);
            *parameter = saved - Step;
            const double down = lossOf(weights, sample, settings);
            *parameter = saved;
            return (up - down) / (2 * Step);
        };
        // The margin is one percent of the gradient plus 3e-5: an analytic value of 0.02 may be
        // missed by 0.00023. A miss is only counted here and judged at the end.
        auto check = [&](float* parameter, double analytic) {
            ++checked;
            // Float32 losses leave differences of about 1e-5; a step across a
            // clipping kink spoils one now and then.
            agreeing += std::abs(numeric(parameter) - analytic) <= 1e-2 * std::abs(analytic) + 3e-5;
        };
        for (int i = 0; i < HiddenDims; ++i) check(&weights.model[OutputWeights][i], gradients[OutputWeights][i]);
        check(&weights.model[OutputBias][0], gradients[OutputBias][0]);
        // Each check costs two forward passes, so the larger tensors are sampled at a stride
        // instead of in full.
        for (int i = 0; i < HiddenDims * HiddenDims; i += 37)
            check(&weights.model[Hidden2Weights][i], gradients[Hidden2Weights][i]);
        for (int i = 0; i < HiddenDims * TransformedDims; i += 331)
            check(&weights.model[Hidden1Weights][i], gradients[Hidden1Weights][i]);
        for (int d = 0; d < HalfDims; d += 17)
            check(&weights.model[TransformBiases][d], gradients[TransformBiases][d]);
        // forward reads the folded rows, so these are nudged and not the model's transform tensor.
        // A row is added into its colour's accumulator, so a weight at column d is held against
        // the gradient of entry c * HalfDims + d.
        for (Color c : {White, Black})
            for (int d = 0; d < HalfDims; d += 29)
                check(&weights.folded[size_t(sample.features[c][0]) * HalfDims + d],
                      accumulatorGradient[c * HalfDims + d]);
    }
    EXPECT_GE(agreeing, checked * 98 / 100) << agreeing << " of " << checked;
}

// The validation figures measure what training minimises: the blend is the
// training loss, and the score and result parts are the blend at lambda 1
// and 0, whatever lambda the run trains with.
TEST(TrainLoss, PartsAgreeWithTheTrainingLoss) {
    const Sample samples[] = {sampleOf(Fens[1], 250, 2), sampleOf(Fens[4], -600, 0), sampleOf(Fens[5], 40, 1)};
    for (const Sample& sample : samples)
        for (float y : {-1.5f, 0.0f, 0.8f})
            for (float lambda : {0.0f, 0.6f, 1.0f}) {
                const LossSettings settings{lambda, 300, 28};
                // lossTerm takes the raw network output, lossParts the value entryValue makes of
                // it, so the same y has to be converted first.
                const LossParts parts = lossParts(entryValue(y, sample, settings), sample, settings);
                EXPECT_NEAR(lossTerm(y, sample, settings).loss, parts.blend, 1e-6);
                LossSettings scoreOnly = settings, resultOnly = settings;
                scoreOnly.lambda = 1, resultOnly.lambda = 0;
                EXPECT_NEAR(lossTerm(y, sample, scoreOnly).loss, parts.score, 1e-6);
                EXPECT_NEAR(lossTerm(y, sample, resultOnly).loss, parts.result, 1e-6);
            }
}

namespace {

// The test positions, scored from a loss to a clear win, as one batch.
std::vector<Record> fewRecords() {
    std::vector<Record> records;
    const int scores[] = {-900, -300, 0, 300, 900, 1500};
    for (size_t i = 0; i < std::size(Fens); ++i) records.push_back(recordOf(Fens[i], scores[i], 1));
    return records;
}

} // namespace

// Whole steps (dense Adam, the bucketed transform update, the factorizer)
// fit a handful of positions, float and quantized.
TEST(TrainTrainer, StepsFitAFewPositions) {
    const std::vector<Record> records = fewRecords();
    std::vector<uint32_t> all(records.size());
    std::iota(all.begin(), all.end(), 0u);
    for (bool quantized : {false, true}) {
        Model model;
        model.initialise(7);
        Optimizer optimizer;
        ThreadPool pool(2);
        Trainer trainer(model, optimizer, pool, LossSettings{}, records.size());
        trainer.trainQuantized(quantized);
        const double before = trainer.evaluate(records, quantized).blend;
        for (int i = 0; i < 200; ++i) trainer.step(records, all.data(), all.size(), 1e-3f);
        EXPECT_LT(trainer.evaluate(records, quantized).blend, before / 20) << "quantized " << quantized;
    }
}

// Scores at the bound stay, beyond it on either side go, and negative
// scores survive the trip through the record's two bytes.
TEST(TrainDataset, DistantScoresAreDroppedOnBothSides) {
    std::vector<Record> records;
    const int scores[] = {-2500, -1000, -999, 0, 1000, 1001, 32000};
    for (int score : scores) records.push_back(recordOf(Fens[0], score, 1));
    EXPECT_EQ(dropDistantScores(records, 1000), 3u);
    std::vector<int> kept;
    for (const Record& r : records) kept.push_back(Datagen::recordScore(r));
    EXPECT_EQ(kept, (std::vector<int>{-1000, -999, 0, 1000}));
}

// A frozen transform keeps every row bit for bit while the layers after it
// still learn; a fraction of the rate moves the rows less than the full one.
TEST(TrainTrainer, TransformRateScalesOnlyTheTransform) {
    const std::vector<Record> records = fewRecords();
    std::vector<uint32_t> all(records.size());
    std::iota(all.begin(), all.end(), 0u);
    Model start;
    start.initialise(7);
    auto distance = [&](const Model& m, Tensor t) {
        double sum = 0;
        for (size_t i = 0; i < TensorTable[t].size; ++i) sum += std::abs(m[t][i] - start[t][i]);
        return sum;
    };
    double moved[3];
    const float rates[] = {0, 0.25f, 1};
    for (int r = 0; r < 3; ++r) {
        Model model = start;
        Optimizer optimizer;
        ThreadPool pool(2);
        Trainer trainer(model, optimizer, pool, LossSettings{}, records.size());
        trainer.scaleTransformRate(rates[r]);
        const double before = trainer.evaluate(records, true).blend;
        for (int i = 0; i < 50; ++i) trainer.step(records, all.data(), all.size(), 1e-3f);
        EXPECT_LT(trainer.evaluate(records, true).blend, before) << "rate " << rates[r];
        EXPECT_GT(distance(model, Hidden1Weights), 0) << "rate " << rates[r];
        moved[r] = distance(model, TransformWeights) + distance(model, TransformFactors);
    }
    EXPECT_EQ(moved[0], 0);
    EXPECT_GT(moved[1], 0);
    EXPECT_LT(moved[1], moved[2]);
}
