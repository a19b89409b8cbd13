/*
 * Chooses the two ends an axis is drawn between, and the text that names it in the legend. An
 * automatic range comes first, from the data's extent plus a margin; a fixed end then replaces
 * either side, and the checks run last. The result therefore has finite ends with low below high,
 * and a low above zero on a logarithmic axis.
 */
#include "kelvanor-desk/widgets/scatter/scatter_axis_range.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace kelvanor::desk {
namespace {

constexpr double epsilon = std::numeric_limits<double>::epsilon();
constexpr double half_decade = 1.151292546497023;  // ln(10) / 2
constexpr double margin_share = 0.05;
constexpr DataRange linear_fallback{0.0, 1.0};
constexpr DataRange logarithmic_fallback{0.1, 1.0};

DataRange automatic_range(bool logarithmic, const std::optional<DataRange>& data) {
    if (logarithmic) {
        if (!data)
            return logarithmic_fallback;
        // A low of zero or less gives an infinity or a NaN here, which scatter_axis_range turns
        // into a fallback.
        const double a = std::log(data->low);
        const double b = std::log(data->high);
        // The margin is taken in log space: 1 to 100 becomes about 0.79 to 126, and a lone 10
        // about 3.2 to 31.6.
        const double margin = std::abs(b - a) < epsilon ? half_decade : margin_share * (b - a);
        return {std::exp(a - margin), std::exp(b + margin)};
    }
    if (!data || !std::isfinite(data->low) || !std::isfinite(data->high))
        return linear_fallback;
    const double d = data->high - data->low;
    // A lone value still gets some width: 50 becomes 47.5 to 52.5, and 0 becomes -0.05 to 0.05.
    const double margin = std::abs(d) < epsilon ? margin_share * std::max(std::abs(data->low), 1.0)
                                                : margin_share * d;
    return {data->low - margin, data->high + margin};
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\n\r\f\v");
    return text.substr(first, last - first + 1);
}

}  // namespace

DataRange scatter_axis_range(const ScatterRangeSettings& settings, std::optional<DataRange> data) {
    DataRange range = automatic_range(settings.logarithmic, data);
    if (!settings.auto_min)
        range.low = settings.manual_min;
    if (!settings.auto_max)
        range.high = settings.manual_max;
    // A fixed minimum of 5 over data ending at 3 discards both ends, not just one.
    if (!std::isfinite(range.low) || !std::isfinite(range.high) || !(range.high > range.low))
        range = linear_fallback;
    // Must follow the check above, whose fallback starts at 0.
    if (settings.logarithmic && range.low <= 0.0)
        range = logarithmic_fallback;
    return range;
}

std::string scatter_legend_label(const std::string& axis_name,
                                 const std::optional<std::string>& channel_label,
                                 const std::string& unit_text, std::size_t first, std::size_t j) {
    std::string label = trimmed(axis_name);
    if (label.empty() && channel_label)
        label = *channel_label;
    // Returns before the unit is added; first 1 and j 0 give "Y axis 2".
    if (label.empty())
        return fmt::format("Y axis {}", first + j + 1);
    if (!unit_text.empty())
        label = fmt::format("{} ({})", label, unit_text);
    return label;
}

}  // namespace kelvanor::desk
