/*
 * Builds a row with a slider and, beside it, its value in pixels as text. The caller owns the
 * slider's state and passes the value separately, so the label shows that argument and does not
 * read the slider.
 */
#include "kelvanor-desk/widgets/track_map/pixel_value_row.hpp"

#include <fmt/format.h>

#include "kelvanor-desk/components/settings_form/field_rows.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/slider/slider.hpp"
#include "orsolt-ui/slider/slider_state.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

namespace {

constexpr float value_gap_px = 8;

}  // namespace

std::string pixel_value_text(float value) {
    // Two decimals are always written first, so there is a point to stop at: 2.50 becomes "2.5",
    // while 10.00 becomes "10." and then loses its point below.
    std::string text = fmt::format("{:.2f}", static_cast<double>(value));
    // Only the decimals lose their zeros: the point ends the removal, so 10 stays "10".
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

kui::AnyElement render_pixel_value_row(const kui::Entity<orsolt::ui::SliderState>& slider,
                                       float value, kui::Hsla colour, kui::Window& window,
                                       kui::App& app) {
    namespace design = orsolt::ui::design;
    // The slider is rendered here instead of being added as a component, so that its width can be
    // set to fill its container.
    auto drawn = orsolt::ui::Slider(slider).render(window, app);
    drawn.w_full();
    auto label = design::apply_type_spec(kui::div(), design::TypeRole::T1);
    // flex_none keeps the label at its own width, leaving the slider to take up changes in the
    // row's size.
    label.flex_none().text_color(colour).child(
        kui::text(kui::SharedString(fmt::format("{} px", pixel_value_text(value)))));
    auto row = kui::div();
    row.flex().flex_row().items_center().gap(settings_form::design_px(value_gap_px));
    row.child(settings_form::slider_container(kui::into_any(std::move(drawn))));
    row.child(std::move(label));
    return kui::into_any(std::move(row));
}

}  // namespace kelvanor::desk
