#pragma once

#include <cmath>
#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "telemetry-lib/laps/lap.hpp"

// Small routines that views, laps and importers share for showing and
// measuring telemetry values.
namespace kelvanor::telemetry {

// A lap or sector duration as shown: "1:05.123" from a minute on, "05.123"
// below. Rounded to whole milliseconds (halves away from zero); the sign is not
// shown; NaN shows as zero and values beyond the 64-bit range saturate.
std::string format_lap_time(double seconds);

// Numeric order with NaN after every number and all NaNs one value; 0 and -0
// are one value.
struct NumericOrderNanLast {
    bool operator()(double a, double b) const { return !std::isnan(a) && (std::isnan(b) || a < b); }
};

// Each distinct value of the list, mapped to the index of its first occurrence.
std::map<double, std::size_t, NumericOrderNanLast> first_index_by_value(
    std::span<const double> values);

// A distance since a lap's start: valid when both readings had a value.
struct LapDistance {
    bool valid = false;
    double distance = 0.0;

    friend bool operator==(const LapDistance&, const LapDistance&) = default;
};

// The distance travelled since the lap's start at each lap-relative time whose
// mask entry is set (a missing mask entry counts as clear; cleared times give
// no output). A time more than 1e-6 s outside the lap gives (false, 0); inside,
// clamped to the lap, it reads the outing's distance channel at start + t and
// at the start, linearly between the two neighbouring samples: (true, the
// difference) when both have a value, (false, the first) when only it has one,
// (false, 0) when the first has none.
std::vector<LapDistance> lap_distances_at(const Lap& lap, std::span<const double> times,
                                          std::span<const bool> mask);

// The last time of a lap context's time list; 0 when the list is empty.
double last_time(std::span<const double> times);

}  // namespace kelvanor::telemetry
