#include "kelvanor-desk/components/form_fields/widest_label_width.hpp"

#include <bit>
#include <cstdint>

#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/line_width.hpp"

namespace kelvanor::desk {

namespace {

// A key whose integer order is the total order of floats: -NaN, -inf, ..., -0, +0, ..., +inf,
// +NaN.
std::int32_t total_order_key(float value) {
    const auto bits = std::bit_cast<std::int32_t>(value);
    return bits < 0 ? bits ^ 0x7FFFFFFF : bits;
}

float body_text_width(std::string_view text, const kui::Window& window, kui::App& app) {
    const auto& spec = orsolt::ui::design::design_type_spec(orsolt::ui::design::TypeRole::T1);
    kui::Font font;
    font.family = kui::SharedString(spec.font_family);
    font.weight.value = static_cast<int>(spec.weight);
    const float size = spec.size_px / orsolt::ui::design::design_px_per_rem * window.rem_size();
    return kui::line_width(app.text_system(), text, font, size);
}

}  // namespace

float widest_label_width(float width_so_far, std::string_view text, const kui::Window& window,
                         kui::App& app) {
    const float measured = body_text_width(text, window, app);
    return total_order_key(width_so_far) > total_order_key(measured) ? width_so_far : measured;
}

}  // namespace kelvanor::desk
