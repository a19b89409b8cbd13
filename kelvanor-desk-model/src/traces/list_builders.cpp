/*
 * Turns laps, track choices, slider candidates and typed text into the values a view can show or
 * use. Lap bounds go through whole_sample, which rounds up, while lap_start_sample rounds down;
 * both saturate instead of overflowing. The line width functions share one pair of limits, so the
 * stops and the clamped value cover the same range. Nothing is kept between calls.
 */
#include "kelvanor-desk-model/traces/list_builders.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace kelvanor::desk::traces {
namespace {

// ceil(max(x, 0)) as an unsigned 64-bit index, saturated; NaN gives 0.
std::uint64_t whole_sample(double x) {
    // Negated so that NaN, which fails the comparison, returns here and never reaches the cast.
    if (!(x > 0.0))
        return 0;
    const double up = std::ceil(x);
    constexpr double past_last = 18446744073709551616.0;  // 2^64
    // Compared as a double before the cast, because converting a value of 2^64 or more to 64 bits
    // is undefined.
    return up >= past_last ? std::numeric_limits<std::uint64_t>::max()
                           : static_cast<std::uint64_t>(up);
}

constexpr float line_width_min = 0.2F;
constexpr float line_width_max = 16.0F;
constexpr float line_width_fallback = 6.0F;
constexpr std::array<float, 26> line_width_candidates = {
    0.2F, 0.25F, 0.3F, 0.35F, 0.4F, 0.5F, 0.6F, 0.7F, 0.8F, 1.0F,  1.2F,  1.4F,  1.6F,
    2.0F, 2.5F,  3.0F, 3.5F,  4.0F, 5.0F, 6.0F, 7.0F, 8.0F, 10.0F, 12.0F, 14.0F, 16.0F};

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::vector<LapSampleRange> preview_lap_sample_ranges(std::span<const PreviewLap> laps) {
    std::vector<LapSampleRange> ranges;
    // n counts skipped laps too, so a range still names its lap's place in the input.
    for (std::uint64_t n = 0; n < laps.size(); ++n) {
        const std::uint64_t first = whole_sample(laps[n].start);
        const std::uint64_t end = whole_sample(laps[n].end);
        // Testing end > first beforehand keeps the unsigned subtraction from wrapping. A lap from
        // 10.2 to 20.0 gives first 11 and end 20, so 9 samples, 11 to 19.
        if (end > first && end - first <= preview_lap_sample_limit)
            ranges.push_back({n, first, end - first});
    }
    return ranges;
}

std::vector<std::string> track_filter_keys(std::span<const TrackChoice> choices) {
    std::vector<std::string> keys;
    keys.reserve(choices.size());
    for (const TrackChoice& choice : choices)
        keys.push_back("track:" + choice.key + ":" + choice.name);
    return keys;
}

std::uint64_t lap_start_sample(double start_index) {
    constexpr double past_last = 18446744073709551616.0;  // 2^64
    if (!(start_index > 0.0))
        return 0;
    // Rounds down, unlike whole_sample: 10.7 gives 10 here and 11 there.
    const double down = std::floor(start_index);
    return down >= past_last ? std::numeric_limits<std::uint64_t>::max()
                             : static_cast<std::uint64_t>(down);
}

std::vector<float> slider_stops(std::span<const float> candidates, float min, float max) {
    std::vector<float> stops;
    for (const float value : candidates)
        if (std::isfinite(value) && value >= min && value <= max)
            stops.push_back(value);
    std::sort(stops.begin(), stops.end());
    // std::unique drops adjacent repeats only, so the sort has to come first.
    stops.erase(std::unique(stops.begin(), stops.end()), stops.end());
    return stops;
}

std::vector<float> line_width_slider_stops() {
    return slider_stops(line_width_candidates, line_width_min, line_width_max);
}

float line_width_slider_value(float value) {
    // Infinity takes the fallback as well and is not clamped: 40 becomes 16, but infinity becomes
    // 6.
    if (!std::isfinite(value))
        return line_width_fallback;
    return std::clamp(value, line_width_min, line_width_max);
}

CoordinateCheck check_coordinate_field(std::string_view text, double bound) {
    const auto first = std::find_if_not(text.begin(), text.end(), is_space);
    // base() of the reverse iterator points just past the last character that is not a space. For
    // blank text it equals begin() while first equals end(), which the next test catches.
    const auto last = std::find_if_not(text.rbegin(), text.rend(), is_space).base();
    if (first >= last)
        return {};
    const std::string trimmed(first, last);
    double value = 0.0;
    const char* begin = trimmed.data();
    const char* end = begin + trimmed.size();
    // Standard decimal notation only: from_chars refuses a leading "+", so skip one.
    const char* start = *begin == '+' ? begin + 1 : begin;
    const auto [stopped, error] = std::from_chars(start, end, value, std::chars_format::general);
    // from_chars stops quietly at the first character it can't use, so "12.5 m" parses as 12.5 and
    // is refused because stopped falls short of end.
    if (error != std::errc() || stopped != end)
        return {};
    // Comparisons with NaN fail, and infinities lie outside every bound.
    return {.valid = value >= -bound && value <= bound, .value = value};
}

}  // namespace kelvanor::desk::traces
