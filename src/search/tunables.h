#pragma once
// Every margin, reduction and threshold of the search in one place. Units are
// given per constant: "value" means internal score units (a middlegame pawn
// is 126, an endgame pawn 208), "plies" means search depth, "count" is a
// plain number of moves or nodes, "ms" milliseconds.

#include <cstdint>

namespace Brantoxel::Tunables {

// ---- Iterative deepening and aspiration ----
constexpr int AspirationMinDepth = 4;        // plies: first iteration with a window
constexpr int AspirationDelta = 17;          // value: initial half-width
constexpr int AspirationGrowthBias = 5;      // value: added each time the window widens
constexpr int SlowReportMs = 3000;           // ms: report every line (and currmove) past this
constexpr int DynamicContemptBase = 113;     // value-ish: dynamic contempt numerator
constexpr int DynamicContemptSpread = 147;   // value: score scale of the dynamic contempt curve
constexpr uint64_t HashHitRateStart = 2097152;  // count: half of the running hit average's range

// ---- Time control of the main thread ----
constexpr double FallingEvalBase = 318;      // numerator constant of fallingEval
constexpr double FallingEvalWeight = 6;      // weight of each score drop
constexpr double FallingEvalScale = 825.0;   // divisor of fallingEval
constexpr double FallingEvalMin = 0.5, FallingEvalMax = 1.5;
constexpr int StableBestMovePlies = 9;       // plies the best move must have held for the big reduction
constexpr double StableTimeReduction = 1.92, UnstableTimeReduction = 0.95;
constexpr double ReductionBase = 1.47, ReductionScale = 2.32;
constexpr int64_t SingleMoveBudgetMs = 500;  // ms: most to spend with one legal move
constexpr double DeepenFraction = 0.58;      // of totalTime: past it, stop deepening

// ---- Strength limiter ----
constexpr double EloBase = 1346.6, EloScale = 143.4, EloExponent = 1 / 0.806;
constexpr int SkillMaxSpread = 126;          // value: most the limiter's spread may be
constexpr int SkillWeaknessBase = 120;       // weakness = base - 2 * level

// ---- Best-thread vote ----
constexpr int VoteScoreBias = 14;            // value added to the score margin of each vote

// ---- Reductions ----
constexpr double ReductionLogBase = 21.3;    // scale of the log-log reduction table
constexpr double ReductionLogThreads = 2;    // extra scale per ln(threads)
constexpr int ReductionRounding = 503;       // 1/1024 plies
constexpr int ReductionUnimprovingLimit = 915;  // 1/1024 plies: past it a non-improving node reduces one more

// ---- Search node ----
constexpr int UpcomingRepetitionMinClock = 2;   // half-moves
constexpr int TrustHashBelowClock = 90;         // half-moves: hash cut-offs only below this
constexpr int EarlyPlyBonusMinDepth = 12;       // plies
constexpr int EarlyPlyBonusMaxPly = 4;          // plies from the root
constexpr int EarlyPlyBonusDepthOffset = 5;     // plies subtracted before the bonus
constexpr uint64_t HashHitRateDecay = 4095;     // /4096 per node
constexpr uint64_t HashHitRateHit = 1024;       // added per hit
constexpr int TbDepthBonus = 6;                 // plies added to a tablebase result's stored depth
constexpr int TbMaxStoredDepth = 245;           // plies
constexpr int TbWinScore = 31753;               // value: a tablebase win at the root
constexpr int NullMoveEvalTempo = 56;           // value: the tempo a passing side gives up
constexpr int EvalDiffHistoryScale = 4;         // history units per value per ply
constexpr int EvalDiffHistoryLimit = 1000;      // history units
constexpr int ChildFutilityMaxDepth = 9;        // plies (exclusive)
constexpr int ChildFutilityMargin = 234;        // value per ply
constexpr int NullMoveHistoryLimit = 24185;     // history units
constexpr int NullMoveDepthMargin = 24;         // value per ply
constexpr int NullMoveImprovingMargin = 34;     // value
constexpr int NullMovePvMargin = 162;           // value
constexpr int NullMoveBaseMargin = 159;         // value
constexpr int NullMoveBaseReduction = 1062;     // 1/256 plies
constexpr int NullMoveDepthReduction = 68;      // 1/256 plies per ply
constexpr int NullMoveEvalDivisor = 190;        // value per extra ply of reduction
constexpr int NullMoveMaxEvalReduction = 3;     // plies
constexpr int NullMoveVerifyDepth = 14;         // plies: verify at and beyond
constexpr int ProbCutMinDepth = 4;              // plies (exclusive)
constexpr int ProbCutMargin = 209;              // value
constexpr int ProbCutImprovingMargin = 44;      // value
constexpr int ProbCutDepthSlack = 3;            // plies
constexpr int ProbCutDepthReduction = 4;        // plies
constexpr int ProbCutBaseMoves = 2;             // count, doubled at cut nodes
constexpr int NoHashMoveMinDepth = 6;           // plies
constexpr int NoHashMoveReduction = 2;          // plies
constexpr int InCheckProbCutMinDepth = 3;       // plies (exclusive)
constexpr int InCheckProbCutMargin = 400;       // value
constexpr int InCheckProbCutValueLimit = 10000; // value
constexpr int NodeMarksPlies = 8;               // plies from the root that mark nodes
constexpr int CaptureListSize = 32, QuietListSize = 64;  // count
constexpr int CaptureSeeMargin = 218;           // value per ply
constexpr int QuietHistoryPruneDepth = 4;       // plies of lmrDepth
constexpr int QuietFutilityMaxDepth = 7;        // plies of lmrDepth (exclusive)
constexpr int QuietFutilityBase = 174;          // value
constexpr int QuietFutilityPerPly = 157;        // value per ply
constexpr int QuietFutilityHistoryLimit = 28255;// history units
constexpr int QuietSeeBase = 30;                // value per ply squared
constexpr int QuietSeeMaxDepth = 18;            // plies
constexpr int SingularMinDepth = 7;             // plies
constexpr int SingularValueLimit = 10000;       // value
constexpr int SingularDepthSlack = 3;           // plies
constexpr int DoubleExtensionMargin = 140;      // value
constexpr int LateMoveBase = 3;                 // count: moves at depth 0 before move-count pruning
constexpr int SingularBetaPerPly = 4;           // half-values per ply below the hash value (+1 when it was PV)
constexpr int SingularPvDepthBonus = 3;         // half-plies added to the test depth when it was PV
constexpr int MultiCutDepthBias = 3;            // plies, halved with the depth for the second test
constexpr int PvTrackMinDepth = 3;              // plies (exclusive): a deeper node passes its PV flag on
constexpr int FailLowBonusMinDepth = 3;         // plies: fail-low rewards for the previous move from here
constexpr int LmrPvSkipThreadModulus = 4;       // every fourth helper thread skips LMR at the first PV ply
constexpr int LmrMinDepth = 3;                  // plies
constexpr int LmrCaptureHistoryLimit = 3678;    // history units
constexpr uint64_t LmrHashHitRateLimit = 1769472;  // running hit average
constexpr uint64_t LmrHashHitRateHigh = 2199553;   // running hit average
constexpr int LmrPvFailLowMargin = 200;         // value
constexpr int LmrPvFailLowPerPly = 100;         // value per ply
constexpr int LmrStableIterationDepth = 10;     // plies
constexpr int LmrStableSwitches = 2;            // count
constexpr int LmrManyMovesParent = 13;          // count
constexpr int LmrFailHighDivisor = 512;         // count
constexpr int LmrHistoryOffset = 4741;          // history units
constexpr int LmrHistoryGood = -89, LmrHistoryGoodParent = -116;   // history units
constexpr int LmrHistoryBad = -100, LmrHistoryBadParent = -112;    // history units
constexpr int LmrCheckHistoryOffset = 3833;     // history units
constexpr int LmrCheckHistoryDivisor = 16384;   // history units per ply
constexpr int LmrHistoryDivisor = 14790;        // history units per ply
constexpr int LmrCaptureFutilityPerPly = 210;   // value per ply
constexpr int LmrDeeperMaxMoves = 5;            // count

// ---- Quiescence ----
constexpr int QsFutilityMargin = 155;           // value
constexpr int QsFutilityBaseFloor = -10000;     // value
constexpr int QsMaxMovesWhenFutile = 2;         // count

// ---- Statistics ----
constexpr int HistoryBonusMaxDepth = 14;        // plies: deeper gives the flat bonus
constexpr int HistoryBonusDeep = 66;            // history units
constexpr int HistoryBonusQuadratic = 6, HistoryBonusLinear = 231, HistoryBonusOffset = 206;
constexpr int FromToBound = 13365, EarlyPlyBound = 10692, CaptureBound = 10692, FollowUpBound = 29952;
constexpr int EarlyPlyRewardMinDepth = 11;      // plies (exclusive)
constexpr int EarlyPlyRewardDepthOffset = 7;    // plies
constexpr int CutoffMarginForBigBonus = 126;    // value

} // namespace Brantoxel::Tunables
