// The progress bar of `patinova render` on standard error: one line per
// phase ("rain" while the rain emitter shoots its drops, "rendering" while
// the tiles are shaded) with the finished percentage and an estimate of the
// time left (progress_estimate.h). It is drawn only when standard error is a
// terminal; log lines of the renderers clear it first and it is drawn again
// below them. For a program that drives patinova (the Blender add-on), the
// plain-lines style writes one line "patinova: progress: rendering 42%"
// each time the whole percentage grows, whatever standard error is. The bar never moves back within a phase. It is the renderer's
// log while it lives, and counts the error lines.
//
// Thread safety: update() and the log sink may be called from any thread.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "progress_estimate.h"

namespace patinova_cli {

// "rendering [#########           ]  42%  1 min 5 s left": the bar for
// fraction (0..1) with `seconds_left` still to go (see progress_estimate.h);
// a negative seconds_left (too early to tell) and a finished phase show no
// estimate.
std::string format_progress(const std::string& label, double fraction, double seconds_left);

// The fraction of the rain emission a log line reports ("rain:  emitted N
// drops. ..." of total drops); -1 when the line is not such a report.
double rain_progress_from_log(const std::string& line, long long total);

// How progress is shown: not at all, as a bar on a terminal, or as lines.
enum class ProgressStyle { none, bar, lines };

// The style of the options --no-progress (shown = false) and --progress-lines;
// --no-progress wins.
inline ProgressStyle progress_style(bool shown, bool lines) {
    return !shown ? ProgressStyle::none : lines ? ProgressStyle::lines : ProgressStyle::bar;
}

class ProgressBar {
  public:
    // rain_drops > 0: the render emits that many drops before its tiles.
    ProgressBar(ProgressStyle style, long long rain_drops = 0);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // The finished fraction of the tiles (reports may come out of order).
    void update(double fraction);
    // Error lines the renderer and its shaders logged while the bar was up
    // (a shader that could not write its file, an output shader that failed):
    // the command fails when there is one.
    int errors() const;

  private:
    void log(bool error, const std::string& text);
    void set_phase(const char* label, double fraction);
    void clear();
    void draw();

    bool enabled_;       // the bar is drawn
    bool lines_;         // the plain-lines style
    int last_line_ = -1;  // the whole percentage of the last line, in this phase
    long long rain_drops_;
    bool shown_ = false;
    bool started_ = false;  // a fraction of the phase was reported
    const char* label_ = "rendering";
    ProgressEstimate phase_;
    const std::chrono::steady_clock::time_point start_;
    int errors_ = 0;
    mutable std::mutex mutex_;
};

}  // namespace patinova_cli
