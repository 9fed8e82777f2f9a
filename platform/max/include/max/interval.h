// Time values and validity intervals.
//
// An Interval is a closed range of times [start, end]. The empty interval is
// NEVER; FOREVER holds every time. Intersection (&=) is how validity narrows:
// a value computed from several inputs is valid where all of them are.
//
// Thread safety: plain value type.
#pragma once

#include <climits>

typedef int TimeValue;

constexpr TimeValue TIME_NegInfinity = INT_MIN;
constexpr TimeValue TIME_PosInfinity = INT_MAX;
constexpr int TIME_TICKSPERSEC = 4800;

class Interval {
  public:
    // The default interval is empty.
    constexpr Interval() : start_(TIME_NegInfinity), end_(TIME_NegInfinity), empty_(true) {}
    constexpr Interval(TimeValue s, TimeValue e) : start_(s), end_(e), empty_(s > e) {}

    constexpr TimeValue Start() const { return start_; }
    constexpr TimeValue End() const { return end_; }
    constexpr bool Empty() const { return empty_; }
    constexpr bool IsInfinite() const {
        return !empty_ && start_ == TIME_NegInfinity && end_ == TIME_PosInfinity;
    }
    constexpr bool InInterval(TimeValue t) const { return !empty_ && t >= start_ && t <= end_; }

    void Set(TimeValue s, TimeValue e) { *this = Interval(s, e); }
    void SetInfinite() { *this = Interval(TIME_NegInfinity, TIME_PosInfinity); }
    void SetEmpty() { *this = Interval(); }
    void SetInstant(TimeValue t) { *this = Interval(t, t); }

    // Intersection.
    Interval& operator&=(const Interval& o) {
        if (empty_ || o.empty_) {
            SetEmpty();
            return *this;
        }
        TimeValue s = start_ > o.start_ ? start_ : o.start_;
        TimeValue e = end_ < o.end_ ? end_ : o.end_;
        *this = Interval(s, e);
        return *this;
    }
    constexpr bool operator==(const Interval& o) const {
        return (empty_ && o.empty_) ||
               (!empty_ && !o.empty_ && start_ == o.start_ && end_ == o.end_);
    }
    constexpr bool operator!=(const Interval& o) const { return !(*this == o); }

  private:
    TimeValue start_, end_;
    bool empty_;
};

inline Interval operator&(Interval a, const Interval& b) {
    return a &= b;
}

constexpr Interval FOREVER(TIME_NegInfinity, TIME_PosInfinity);
constexpr Interval NEVER{};
