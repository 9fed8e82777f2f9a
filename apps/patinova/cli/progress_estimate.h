// The finished fraction of one phase of work and an estimate of the time it
// still needs, from completion reports and the times they came at.
//
// Reports come from the renderers' worker threads, each with the fraction
// finished when its tile was done; two threads may hand theirs over in the
// other order, so the fraction kept is the largest reported. The estimate is
// the time the rest takes at the rate of the recent work: the fraction
// finished in the later half of the time since the first report, over that
// time. What came before the first report (loading, building the scene) is
// not work the rest will repeat, and the recent rate follows a render whose
// pace changes (a cheap stretch at the start, a busier machine).
//
// Times are seconds on any clock the caller chooses (the progress bar's
// steady clock, a test's numbers), increasing from report to report.
//
// Thread safety: a value type; callers serialise access.
#pragma once

#include <vector>

namespace patinova_cli {

class ProgressEstimate {
  public:
    // Fraction (0..1) finished at `seconds`.
    void report(double fraction, double seconds);
    // The largest fraction reported so far (0 before the first report).
    double fraction() const { return fraction_; }
    // Seconds the rest takes at the recent rate, as of the last report;
    // negative while there is too little to go on (less than 1 % finished,
    // or less than half a second since the first report).
    double seconds_left() const;

  private:
    struct Point {
        double seconds, fraction;
    };
    std::vector<Point> history_;  // in time order; thinned when it grows long
    double fraction_ = 0.0;
};

}  // namespace patinova_cli
