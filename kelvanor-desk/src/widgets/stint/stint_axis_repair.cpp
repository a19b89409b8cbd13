/*
 * Makes the axes of a saved stint widget pass axis validation again while keeping as much of them
 * as possible. restored_stint sends each axis through repaired_stint_axis, which mends single
 * fields first, then falls back to automatic limits, and as a last resort starts a fresh axis that
 * keeps just the cleaned name.
 */
#include "kelvanor-desk/widgets/stint/stint_axis_repair.hpp"

#include <cmath>
#include <string>

#include "kelvanor-application/records/plot/axis_settings_checks.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::desk {
namespace {

namespace plot = application::records::plot;

constexpr std::size_t max_kept_label_chars = 64;

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The label without control characters (U+0000-U+001F, U+007F-U+009F), cut to its first 64
// remaining characters. Invalid UTF-8 is replaced first.
std::string cleaned_label(std::string_view label) {
    const std::string valid = telemetry::utf8::to_valid_lossy(label);
    std::string out;
    std::size_t chars = 0;
    for (std::size_t at = 0; at < valid.size(); ++at) {
        const auto byte = static_cast<unsigned char>(valid[at]);
        if (byte < 0x20 || byte == 0x7F)
            continue;
        // U+0080 to U+009F are encoded as C2 80 to C2 9F, so both bytes are dropped; C2 A0 and
        // above are printable and stay.
        if (byte == 0xC2 && at + 1 < valid.size() &&
            static_cast<unsigned char>(valid[at + 1]) <= 0x9F) {
            ++at;  // the C1 control's second byte
            continue;
        }
        // Counting just lead bytes makes the limit one of characters, and the cut falls before the
        // 65th lead byte, so a multi-byte character is not split.
        if (!is_continuation(byte) && chars++ == max_kept_label_chars)
            break;
        out += valid[at];
    }
    return out;
}

bool passes(const plot::AxisSettings& axis) {
    return plot::validate_axis_settings(axis).has_value();
}

}  // namespace

plot::AxisSettings repaired_stint_axis(plot::AxisSettings axis) {
    if (axis.step && !(std::isfinite(*axis.step) && *axis.step > 0.0))
        axis.step.reset();
    // Invalid lines go before the count is capped, so they don't push out valid ones.
    std::erase_if(axis.reference_lines, [](const plot::AxisReferenceLine& line) {
        return !plot::validate_reference_line(line);
    });
    if (axis.reference_lines.size() > plot::max_reference_lines)
        axis.reference_lines.resize(plot::max_reference_lines);
    if (passes(axis))
        return axis;
    // The stored limits are kept where finite, even though both ends become automatic; the 0 and 1
    // stand in for NaN or infinity.
    axis.min_auto = true;
    axis.max_auto = true;
    if (!std::isfinite(axis.min))
        axis.min = 0.0;
    if (!std::isfinite(axis.max))
        axis.max = 1.0;
    if (passes(axis))
        return axis;
    plot::AxisSettings fresh;
    fresh.name = cleaned_label(axis.name);
    return fresh;
}

application::records::widgets::PersistedStintWidget restored_stint(
    application::records::widgets::PersistedStintWidget saved) {
    for (auto& axis : saved.axes)
        axis.axis = repaired_stint_axis(std::move(axis.axis));
    return saved;
}

}  // namespace kelvanor::desk
