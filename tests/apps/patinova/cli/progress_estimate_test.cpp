// The progress bar's fraction and time-left estimate, fed with synthetic
// completion reports and the times they came at (no clock is read).
#include "progress_estimate.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using patinova_cli::ProgressEstimate;

TEST(ProgressEstimate, ReportsOutOfOrderNeverMoveTheFractionBack) {
    // Two threads finish tiles 5 and 6 and hand over 6/10 first.
    const struct {
        double report, expect;
    } steps[] = {{0.1, 0.1}, {0.6, 0.6}, {0.5, 0.6}, {0.7, 0.7}, {0.69, 0.7}, {1.4, 1.0}};
    ProgressEstimate e;
    EXPECT_EQ(e.fraction(), 0.0);
    double t = 0;
    for (const auto& s : steps) {
        e.report(s.report, t += 1.0);
        EXPECT_DOUBLE_EQ(e.fraction(), s.expect) << "after " << s.report;
    }
}

TEST(ProgressEstimate, TooEarlyToTellAndFinished) {
    ProgressEstimate e;
    EXPECT_LT(e.seconds_left(), 0.0);
    e.report(0.005, 0.0);
    e.report(0.009, 10.0);
    EXPECT_LT(e.seconds_left(), 0.0) << "less than 1 % done";
    ProgressEstimate quick;
    quick.report(0.1, 0.0);
    quick.report(0.3, 0.4);
    EXPECT_LT(quick.seconds_left(), 0.0) << "less than half a second of reports";
    quick.report(0.5, 0.8);
    // The rate of the later half: 0.2 in 0.4 s, so 0.5 takes 1 s more.
    EXPECT_NEAR(quick.seconds_left(), 1.0, 1e-9);
    quick.report(1.0, 1.6);
    EXPECT_EQ(quick.seconds_left(), 0.0);
}

// A render as its tiles finish: tiles of the given costs (seconds) shaded by
// `workers` threads taking tiles in order, the first starting after `setup`
// seconds. Reports come in the order the tiles finish; with `swap_pairs`
// every second pair reaches the bar in the other order, as from threads
// racing for the lock.
struct Report {
    double seconds, fraction;
};
std::vector<Report> completions(const std::vector<double>& costs, int workers, double setup,
                                bool swap_pairs) {
    std::vector<double> free_at(std::size_t(workers), setup);
    std::vector<double> ends;
    for (double c : costs) {
        auto w = std::min_element(free_at.begin(), free_at.end());
        *w += c;
        ends.push_back(*w);
    }
    std::sort(ends.begin(), ends.end());
    std::vector<Report> out;
    for (std::size_t i = 0; i < ends.size(); ++i)
        out.push_back({ends[i], double(i + 1) / double(ends.size())});
    if (swap_pairs)
        for (std::size_t i = 0; i + 1 < out.size(); i += 4)
            std::swap(out[i].fraction, out[i + 1].fraction);
    return out;
}

TEST(ProgressEstimate, TimeLeftFollowsTheWorkDone) {
    const auto tiles = [](int n, const std::function<double(double)>& cost) {
        std::vector<double> c;
        for (int i = 0; i < n; ++i) c.push_back(cost((i + 0.5) / n));
        return c;
    };
    // 1 to 2 s a tile, scattered over the frame.
    const auto uneven = [](double f) {
        const double x = f * 741.6;
        return 1.0 + (x - std::floor(x));
    };
    const struct {
        const char* name;
        std::vector<double> costs;
        int workers;
        double setup;
        bool swap_pairs;
        double from;  // the estimate holds from this fraction on
    } cases[] = {
        {"even tiles", tiles(1200, [](double) { return 0.1; }), 1, 0.0, false, 0.02},
        {"uneven tiles, 15 threads, out of order", tiles(1200, uneven), 15, 0.0, true, 0.05},
        // The sky above a facade costs nothing; elapsed / fraction from the
        // start would tell a fifth of the time left just after it.
        {"free first fifth", tiles(1200, [](double f) { return f < 0.2 ? 0.0 : 0.2; }), 1, 0.0,
         false, 0.21},
        {"free first fifth, 8 threads",
         tiles(1200, [&](double f) { return f < 0.2 ? 1e-5 : uneven(f); }), 8, 0.0, true, 0.21},
        // Scene set-up before the first tile is no work the rest repeats.
        {"long set-up", tiles(1000, [](double) { return 0.1; }), 1, 30.0, false, 0.02},
        // The machine gets busy half-way: the estimate follows the new pace.
        {"half the pace from the middle on",
         tiles(1000, [](double f) { return f < 0.5 ? 0.1 : 0.2; }), 1, 0.0, false, 0.75},
        // Long renders: the history is thinned, the estimate still holds.
        {"100000 tiles", tiles(100000, [](double) { return 0.01; }), 1, 0.0, false, 0.02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Report> reports = completions(c.costs, c.workers, c.setup, c.swap_pairs);
        const double end = reports.back().seconds;
        ProgressEstimate e;
        int checked = 0;
        double worst = 1.0;
        for (const Report& r : reports) {
            e.report(r.fraction, r.seconds);
            const double actual = end - r.seconds;
            // The last moments are within a second either way.
            if (e.fraction() < c.from || actual < 0.02 * (end - c.setup)) continue;
            const double left = e.seconds_left();
            ASSERT_GT(left, 0.0) << "at " << e.fraction();
            worst = std::max({worst, left / actual, actual / left});
            ++checked;
        }
        EXPECT_GT(checked, 100);
        EXPECT_LT(worst, 1.5);
    }
}

}  // namespace
