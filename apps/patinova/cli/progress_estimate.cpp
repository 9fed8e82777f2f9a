#include "progress_estimate.h"

#include <algorithm>

namespace patinova_cli {

namespace {

// Points kept; beyond that every other one is dropped, which keeps the
// history's whole span at half the resolution.
constexpr std::size_t kMaxPoints = 4096;

}  // namespace

void ProgressEstimate::report(double fraction, double seconds) {
    if (!(fraction >= 0.0)) fraction = 0.0;  // also NaN
    fraction_ = std::max(fraction_, std::min(fraction, 1.0));
    if (!history_.empty() && seconds < history_.back().seconds) seconds = history_.back().seconds;
    history_.push_back({seconds, fraction_});
    if (history_.size() > kMaxPoints) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < history_.size(); i += 2) history_[kept++] = history_[i];
        if (history_[kept - 1].seconds != seconds) history_[kept++] = {seconds, fraction_};
        history_.resize(kept);
    }
}

double ProgressEstimate::seconds_left() const {
    if (history_.size() < 2 || fraction_ < 0.01) return -1.0;
    const Point& first = history_.front();
    const Point& last = history_.back();
    const double span = last.seconds - first.seconds;
    if (span < 0.5) return -1.0;
    if (fraction_ >= 1.0) return 0.0;
    // The window starts at the last point at or before the middle of the span,
    // so it always holds some time even after a stretch that took none.
    const double middle = first.seconds + 0.5 * span;
    auto after = std::upper_bound(history_.begin(), history_.end(), middle,
                                  [](double t, const Point& p) { return t < p.seconds; });
    const Point& start = *(after - 1);
    const double done = last.fraction - start.fraction, took = last.seconds - start.seconds;
    if (!(done > 0.0) || !(took > 0.0)) return -1.0;
    return (1.0 - last.fraction) * took / done;
}

}  // namespace patinova_cli
