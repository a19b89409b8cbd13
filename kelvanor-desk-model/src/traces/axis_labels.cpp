// Label texts of the axis chart: tick labels, reference-line values, and which labels to measure.

#include "kelvanor-desk-model/traces/axis_chart.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kelvanor::desk::axis {

namespace {

constexpr int max_tick_decimals = 6;
// A step times ten to the d lies this close (relative, absolute below one) to a whole number
// when d decimals show it exactly.
constexpr double whole_number_tolerance = 0.000001;
constexpr int reference_value_decimals = 3;

// The fewest decimals (0 to 6) that show `step` exactly.
int decimals_for_step(double step) {
    const double s = std::fabs(step);
    for (int d = 0; d < max_tick_decimals; ++d) {
        const double x = s * std::pow(10.0, d);
        const double r = std::round(x);
        if (std::fabs(x - r) < std::max(x, 1.0) * whole_number_tolerance)
            return d;
    }
    return max_tick_decimals;
}

// `value` in plain decimal notation with exactly `decimals` digits after the point, correctly
// rounded.
std::string fixed_text(double value, int decimals) {
    // The largest double has 309 integer digits; sign, point and six decimals fit beside them.
    char buffer[330];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

std::size_t code_point_count(std::string_view text) {
    return static_cast<std::size_t>(std::ranges::count_if(
        text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; }));
}

}  // namespace

std::string format_axis_tick_label(double value, double step) {
    const double s = std::fabs(step);
    const int decimals = decimals_for_step(step);
    if (std::fabs(value) < whole_number_tolerance * s)
        value = 0.0;
    return fixed_text(value, decimals);
}

std::string format_reference_value(double value) {
    std::string text = fixed_text(value, reference_value_decimals);
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    if (text == "-0")
        text = "0";
    return text;
}

std::vector<std::string> longest_axis_labels(const std::vector<std::string>& labels) {
    std::size_t longest = 0;
    for (const std::string& label : labels)
        longest = std::max(longest, code_point_count(label));
    std::vector<std::string> out;
    for (const std::string& label : labels)
        if (code_point_count(label) == longest && std::ranges::find(out, label) == out.end())
            out.push_back(label);
    return out;
}

}  // namespace kelvanor::desk::axis
