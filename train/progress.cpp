/*
 * Draws the progress line of one epoch on standard error and appends finished epochs to a CSV
 * file. Updates pass through a time limit before anything is drawn, and whether standard error is
 * a terminal decides both that limit and how a line ends.
 */
#include "progress.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace Brantoxel::Train {

namespace {

using Clock = std::chrono::steady_clock;

// Fractions of a second are cut off: 3725.9 gives "1:02:05".
std::string clockText(double seconds) {
    const long s = long(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

} // namespace

// The epoch counts from 0 and is printed plus one. lastDraw copies start, so start must stay
// declared before it; the first line appears only after a full interval.
ProgressBar::ProgressBar(int e, int es, size_t t)
    : epoch(e), epochs(es), total(t), terminal(isatty(STDERR_FILENO)), start(Clock::now()), lastDraw(start) {}

double ProgressBar::seconds() const { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A call within the interval is dropped, not postponed, so it can be made after every step.
void ProgressBar::update(size_t done, double loss) {
    const auto now = Clock::now();
    if (now - lastDraw < (terminal ? std::chrono::milliseconds(250) : std::chrono::milliseconds(30000))) return;
    lastDraw = now;
    draw(done, loss);
}

void ProgressBar::draw(size_t done, double loss) {
    constexpr int Width = 30;
    // An empty epoch counts as complete, which avoids dividing by zero.
    const double fraction = total ? double(done) / double(total) : 1.0;
    const double elapsed = seconds();
    const double rate = elapsed > 0 ? double(done) / elapsed : 0;
    // Rounded down: 5000 of 20000 is 0.25, so 7 of the 30 places are filled. The time left assumes
    // the mean rate so far: after 10 s that is 500 a second, and 15000 more take 0:00:30.
    std::string bar(size_t(fraction * Width), '#');
    bar.resize(Width, '.');
    std::fprintf(stderr, "%sepoch %d/%d [%s] %5.1f%%  %.0f pos/s  loss %.6f  eta %s%s", terminal ? "\r" : "",
                 epoch + 1, epochs, bar.c_str(), 100 * fraction, rate, loss,
                 clockText(rate > 0 ? double(total - done) / rate : 0).c_str(), terminal ? "" : "\n");
    std::fflush(stderr);
}

// Blanks out the line on a terminal; a log file keeps its lines.
void ProgressBar::finish() {
    if (terminal) std::fprintf(stderr, "\r%*s\r", 100, "");
}

void appendLossRow(const std::string& directory, const EpochRow& row) {
    const std::string path = directory + "/loss.csv";
    // Asked before opening, because opening for append creates the file.
    const bool fresh = !std::filesystem::exists(path);
    std::ofstream out(path, std::ios::app);
    if (fresh) out << "epoch,steps,training_loss,validation_loss,quantized_validation_loss,score_loss,result_loss,learning_rate,seconds,positions_per_second\n";
    out << row.epoch << ',' << row.steps << ',' << row.trainingLoss << ',' << row.validationLoss << ',' << row.quantizedLoss << ','
        << row.scoreLoss << ',' << row.resultLoss << ','
        << row.learningRate << ',' << row.seconds << ',' << row.positionsPerSecond << '\n';
}

} // namespace Brantoxel::Train
