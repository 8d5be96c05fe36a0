#include "search/time_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/platform.h"
#include "search/thread_pool.h"

namespace Brantoxel {

namespace {

constexpr int DefaultMovesToGo = 50;
constexpr int ClockTempo = 28;  // tempo when no clock is given

// Clock fields arrive from "go" as any 64-bit number, so the integer steps of
// the plan saturate instead of overflowing; real clocks never come near the
// bounds and get exactly the plain arithmetic.
int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t r;
    if (!__builtin_add_overflow(a, b, &r)) return r;
    return b > 0 ? INT64_MAX : INT64_MIN;
}

int64_t saturatingSub(int64_t a, int64_t b) {
    int64_t r;
    if (!__builtin_sub_overflow(a, b, &r)) return r;
    return b < 0 ? INT64_MAX : INT64_MIN;
}

int64_t saturatingMul(int64_t a, int64_t b) {
    int64_t r;
    if (!__builtin_mul_overflow(a, b, &r)) return r;
    return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
}

// A budget computed in doubles, kept inside the range of its integer. A
// "Slow Mover" of 10 turns the least time left (1) into 0, and a negative
// clock then makes the scale -inf and the product NaN.
int64_t budget(double ms) { return std::isnan(ms) ? 0 : int64_t(std::clamp(ms, -9.0e18, 9.0e18)); }

} // namespace

int networkTempoFor(const SearchLimits& limits, int64_t softBudget, size_t threads) {
    if (!limits.time[White] && !limits.time[Black]) return ClockTempo;
    int x = int(uint64_t(softBudget) * threads / 10);
    if (x <= 1) return 18;
    return std::clamp((int(std::log(double(x)) * 60) + 264) / 24, 18, 30);
}

void TimeKeeper::planTime(SearchLimits& limits, const TimeSettings& settings, Color us, int ply) {
    int64_t npms = settings.nodesPerMs;
    nodesPerMs = 0;
    if (npms) {
        if (nodeBudget == 0) nodeBudget = saturatingMul(npms, limits.time[us]);
        limits.time[us] = nodeBudget;
        limits.increment[us] = saturatingMul(limits.increment[us], npms);
        limits.nodesPerMs = npms;
        nodesPerMs = npms;
    }
    clockStart = limits.startTime;

    int64_t mtg = limits.movesToGo ? std::min(limits.movesToGo, DefaultMovesToGo) : DefaultMovesToGo;
    int64_t timeLeft = saturatingSub(saturatingAdd(limits.time[us], saturatingMul(limits.increment[us], mtg - 1)),
                                     saturatingMul(settings.moveOverhead, 2 + mtg));
    timeLeft = std::max<int64_t>(1, timeLeft);
    timeLeft = saturatingMul(settings.slowMover, timeLeft) / 100;

    double optScale, maxScale;
    double time = double(limits.time[us]);
    if (limits.movesToGo == 0) {
        optScale = std::min(0.0084 + std::pow(ply + 3.0, 0.5) * 0.0042, 0.2 * time / double(timeLeft));
        maxScale = std::min(7.0, 4.0 + ply / 12.0);
    } else {
        optScale = std::min((0.8 + ply / 128.0) / double(mtg), 0.8 * time / double(timeLeft));
        maxScale = std::min(6.3, 1.5 + 0.11 * double(mtg));
    }
    softBudget = budget(optScale * double(timeLeft));
    hardBudget = budget(std::min(0.8 * time - double(settings.moveOverhead), maxScale * double(softBudget)));

    tempo = networkTempoFor(limits, softBudget, settings.threads);
    if (settings.ponder) softBudget += softBudget / 4;
}

int64_t TimeKeeper::elapsedMs() const {
    if (nodesPerMs) return pool ? int64_t(pool->totalNodes()) : 0;
    return Platform::nowMs() - clockStart;
}

void TimeKeeper::settleNodeBudget(const SearchLimits& limits, Color us) {
    nodeBudget = saturatingAdd(nodeBudget, saturatingSub(limits.increment[us], pool ? int64_t(pool->totalNodes()) : 0));
}

} // namespace Brantoxel

namespace Brantoxel {

void MainThread::pollLimits() {
    if (--pollCountdown > 0) return;
    const SearchLimits& limits = pool->limits;
    pollCountdown = limits.nodes ? int(std::min<int64_t>(1024, limits.nodes / 1024)) : 1024;

    int64_t elapsed = pool->timeKeeper.elapsedMs();
    if (pondering.load(std::memory_order_relaxed)) return;

    if ((limits.useTimeManagement() && (elapsed > pool->timeKeeper.hardBudget - 10 || stopAtPonderhit)) ||
        (limits.moveTime && elapsed >= limits.moveTime) ||
        (limits.nodes && int64_t(pool->totalNodes()) >= limits.nodes))
        pool->stop();
}

} // namespace Brantoxel
