/*
 * Folds label widths into a running maximum: each function takes the widest width so far and
 * returns the larger of it and what it measures, so calls can be chained.
 */
#include "kelvanor-desk/components/form_fields/widest_label_width.hpp"

#include <bit>
#include <cstdint>

#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "kelvanor-desk/components/measure_text_width.hpp"

namespace kelvanor::desk {

namespace {

// A key whose integer order is the total order of floats: -NaN, -inf, ..., -0, +0, ..., +inf,
// +NaN.
std::int32_t total_order_key(float value) {
    // Among negative floats larger bits mean a smaller value, so the lower 31 bits are flipped to
    // reverse their order. The sign bit stays: -0 becomes -1, just below the 0 of +0.
    const auto bits = std::bit_cast<std::int32_t>(value);
    return bits < 0 ? bits ^ 0x7FFFFFFF : bits;
}

}  // namespace

float widest_label_width(float width_so_far, std::string_view text, const kui::Window& window,
                         kui::App& app) {
    const float measured = measure_text_width(text, orsolt::ui::design::TypeRole::T1, window, app);
    return total_order_key(width_so_far) > total_order_key(measured) ? width_so_far : measured;
}

float widest_unit_label(float width_so_far, telemetry::ConcreteUnit unit, const kui::Window& window,
                        kui::App& app) {
    return widest_label_width(width_so_far, unit_select_title(unit), window, app);
}

float widest_mapped_channel_label(float width_so_far,
                                  const telemetry::LabeledAssignments& assignments,
                                  const kui::Window& window, kui::App& app) {
    // Assignments without a channel name are skipped; if none has one, the width passed in comes
    // back unchanged.
    for (const auto& assigned : assignments)
        if (const auto channel = assigned.second.channel_name())
            width_so_far = widest_label_width(width_so_far, channel->label(), window, app);
    return width_so_far;
}

}  // namespace kelvanor::desk
