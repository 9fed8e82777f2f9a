/*
 * Turns progress reports and renderer log lines into one display on standard error. While a
 * ProgressBar lives it is the log sink: each log line is printed, counted if it is an error, and
 * searched for rain progress, while update() brings the fraction of the tiles. Both paths go
 * through set_phase() and draw() under one mutex. With the style none nothing is drawn, but log
 * lines are still printed and errors counted.
 */
#include "progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pv/mr_renderer.h"

namespace patinova_cli {

namespace {

std::string format_seconds(double s) {
    // Rounded up before the unit is chosen: 59.2 gives "1 min 0 s", and 3725 gives "1 h 2 min".
    const long long t = static_cast<long long>(std::ceil(s));
    if (t < 60) return std::to_string(t) + " s";
    if (t < 3600) return std::to_string(t / 60) + " min " + std::to_string(t % 60) + " s";
    return std::to_string(t / 3600) + " h " + std::to_string(t / 60 % 60) + " min";
}

}  // namespace

std::string format_progress(const std::string& label, double fraction, double seconds_left) {
    // Written as a negation so that NaN also becomes 0; the clamping keeps both string lengths
    // below from going negative.
    if (!(fraction >= 0.0)) fraction = 0.0;
    if (fraction > 1.0) fraction = 1.0;
    const int width = 30;
    // Rounded to the nearest cell: 0.42 fills 13 of 30.
    const int filled = static_cast<int>(fraction * width + 0.5);
    std::string text = label + " [" + std::string(std::size_t(filled), '#') +
                       std::string(std::size_t(width - filled), ' ') + "] ";
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100.0 + 0.5));
    text += percent;
    if (fraction < 1.0 && seconds_left >= 0.0)
        text += "  " + format_seconds(seconds_left) + " left";
    return text;
}

double rain_progress_from_log(const std::string& line, long long total) {
    static const char kPrefix[] = "rain:  emitted ";
    if (total <= 0 || line.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return -1.0;
    const char* digits = line.c_str() + sizeof kPrefix - 1;
    char* end = nullptr;
    const long long n = std::strtoll(digits, &end, 10);
    // Refuses a line with no number after the prefix, or with something other than " drops" behind
    // it.
    if (end == digits || std::strncmp(end, " drops", 6) != 0 || n < 0) return -1.0;
    return n >= total ? 1.0 : double(n) / double(total);
}

ProgressBar::ProgressBar(ProgressStyle style, long long rain_drops)
    : enabled_(style == ProgressStyle::bar && ::isatty(2) == 1),
      lines_(style == ProgressStyle::lines),
      rain_drops_(rain_drops),
      start_(std::chrono::steady_clock::now()) {
    // Counts as started before any report, so the first log line already brings up the rain phase
    // at its initial fraction.
    if (rain_drops_ > 0) {
        label_ = "rain";
        started_ = true;
    }
    // The sink captures this, so it is installed once the fields are set and removed first in the
    // destructor.
    pv::mr::set_log_sink([this](pv::mr::LogLevel level, const std::string& text) {
        log(level == pv::mr::LogLevel::error, text);
    });
}

ProgressBar::~ProgressBar() {
    pv::mr::set_log_sink(nullptr);
    std::lock_guard<std::mutex> lock(mutex_);
    clear();
}

void ProgressBar::update(double fraction) {
    std::lock_guard<std::mutex> lock(mutex_);
    set_phase("rendering", fraction);
    draw();
}

int ProgressBar::errors() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
}

void ProgressBar::log(bool error, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error) ++errors_;
    clear();
    std::fprintf(stderr, "patinova: %s: %s\n", error ? "error" : "info", text.c_str());
    // The emitter's threads may report slightly out of order: the bar only grows.
    const double rain = rain_progress_from_log(text, rain_drops_);
    if (rain >= 0.0) set_phase("rain", rain);
    // The emission's summary: the tiles start now.
    if (text.rfind("rain emission: total", 0) == 0) set_phase("rendering", 0.0);
    draw();
}

// The caller holds mutex_, as for clear() and draw(). Only the pointer to label is kept, so it
// must outlive the bar; the callers pass literals.
void ProgressBar::set_phase(const char* label, double fraction) {
    if (std::strcmp(label, label_) != 0) {
        label_ = label;
        phase_ = ProgressEstimate();
        // Lets the new phase print its own 0% line.
        last_line_ = -1;
    }
    // Counted from construction, not from the start of the phase.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    phase_.report(fraction, seconds);
    started_ = true;
}

void ProgressBar::clear() {
    if (enabled_ && shown_) std::fprintf(stderr, "\r%70s\r", "");
    shown_ = false;
}

void ProgressBar::draw() {
    if (lines_ && started_) {
        // Cut off, not rounded as in the bar: 42.9 prints 42, and repeats of the same whole
        // percentage print nothing.
        const int percent = int(phase_.fraction() * 100.0);
        if (percent > last_line_) {
            last_line_ = percent;
            std::fprintf(stderr, "patinova: progress: %s %d%%\n", label_, percent);
            std::fflush(stderr);
        }
        return;
    }
    if (!enabled_ || !started_) return;
    std::fprintf(stderr, "\r%s",
                 format_progress(label_, phase_.fraction(), phase_.seconds_left()).c_str());
    std::fflush(stderr);
    shown_ = true;
}

}  // namespace patinova_cli
