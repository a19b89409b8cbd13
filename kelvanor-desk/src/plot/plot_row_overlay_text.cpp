// The pure parts of the plot row overlay: splitting value labels, the range length text and
// where the range readout and label lie on the plotting area.

#include "kelvanor-desk/plot/plot_row_overlay.hpp"

#include <algorithm>
#include <cctype>
#include <limits>

#include <fmt/format.h>

#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::desk {
namespace {

bool is_digit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

std::size_t skip_digits(const std::string& text, std::size_t at) {
    while (at < text.size() && is_digit(text[at]))
        ++at;
    return at;
}

// The end of the number that starts at `at` (after its sign); nothing without a digit.
std::optional<std::size_t> number_end(const std::string& text, std::size_t at) {
    const std::string_view next = std::string_view(text).substr(at, 3);
    if (next == "NaN" || next == "inf")
        return at + 3;
    std::size_t end = skip_digits(text, at);
    bool digits = end > at;
    if (end < text.size() && text[end] == '.') {
        const std::size_t fraction = skip_digits(text, end + 1);
        digits = digits || fraction > end + 1;
        end = fraction;
    }
    if (!digits)
        return std::nullopt;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        const std::size_t exponent_end = skip_digits(text, exponent);
        if (exponent_end > exponent)
            end = exponent_end;  // an exponent letter without digits stays in the rest
    }
    return end;
}

}  // namespace

SplitValueLabel split_value_label(const ValueLabel& label) {
    const std::string& text = label.text;
    const std::size_t sign = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    const auto end = number_end(text, sign);
    if (!end || *end >= text.size())
        return {.number = text, .rest = {}, .colour = label.colour};
    return {.number = text.substr(0, *end), .rest = text.substr(*end), .colour = label.colour};
}

std::string range_length_text(double length_canonical, bool x_is_distance, UnitSet units) {
    using telemetry::ConcreteUnit;
    using telemetry::DistanceUnit;
    using telemetry::TimeUnit;
    const ConcreteUnit unit = !x_is_distance               ? ConcreteUnit(TimeUnit::Seconds)
                              : units == UnitSet::Imperial ? ConcreteUnit(DistanceUnit::Feet)
                                                           : ConcreteUnit(DistanceUnit::Meters);
    const double value = unit.from_canonical(length_canonical);
    const std::string_view symbol = unit.symbol();
    // A one-letter symbol sits on the number; a longer one is set apart.
    const char* space = symbol.size() >= 2 ? " " : "";
    return fmt::format("{:.{}f}{}{}", value, x_is_distance ? 2 : 3, space, symbol);
}

float OverlayGeometry::project(double value) const {
    const double span = x_max - x_min;
    if (!std::isfinite(value) || !std::isfinite(x_min) || !std::isfinite(x_max) ||
        !std::isfinite(span) || !(std::abs(span) > std::numeric_limits<double>::epsilon()))
        return std::numeric_limits<float>::quiet_NaN();
    return plot_left + plot_width * static_cast<float>((value - x_min) / span);
}

std::optional<ScreenSpan> visible_range_span(const OverlayGeometry& geometry, double start,
                                             double end, float least_px) {
    const float from = geometry.project(start);
    const float to = geometry.project(end);
    if (std::isnan(from) || std::isnan(to))
        return std::nullopt;
    const float a = std::max(geometry.plot_left, from);
    const float b = std::min(geometry.plot_left + geometry.plot_width, to);
    if (!(b - a >= least_px))
        return std::nullopt;
    return ScreenSpan{a, b};
}

ReadoutAnchor readout_anchor(const OverlayGeometry& geometry, double range_end, float gap_px) {
    const float right_edge = geometry.plot_left + geometry.plot_width;
    const float e = std::min(std::max(geometry.project(range_end), geometry.plot_left), right_edge);
    const float mid = geometry.plot_left + geometry.plot_width / 2.0F;
    if (e > mid)
        return {.right = (right_edge - e) + gap_px, .left = std::nullopt};
    return {.right = std::nullopt, .left = (e - geometry.plot_left) + gap_px};
}

}  // namespace kelvanor::desk
