/*
 * Builds the small muted unit text shown at the end of a numeric control, and the input field that
 * carries it. `unit_label` turns a display unit into an optional symbol, and `unit_suffix` turns
 * such an optional into an element. `unit_suffix_builder` wraps that in a builder, which
 * `bound_control` hands to its input.
 */
#include "kelvanor-desk/axis/unit_suffix.hpp"

#include "kelvanor-desk/components/settings_form/field_rows.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk::axis {

namespace design = orsolt::ui::design;

std::optional<kui::AnyElement> unit_suffix(const std::optional<kui::SharedString>& unit) {
    // A unit that is present but empty counts as no unit, so callers need not tell the two apart.
    if (!unit || unit->view().empty())
        return std::nullopt;
    auto suffix = kui::div();
    design::apply_type_spec(std::move(suffix), design::TypeRole::L2);
    suffix.flex_none().text_color(design::design_color("muted")).child(kui::text(*unit));
    return kui::into_any(std::move(suffix));
}

std::shared_ptr<const orsolt::ui::ElementBuilder> unit_suffix_builder(
    const std::optional<kui::SharedString>& unit) {
    if (!unit || unit->view().empty())
        return nullptr;
    // The closure owns its own copy of the text, so it may run after the caller's optional is
    // gone. Dereferencing the result is sound because the check above has ruled out the empty
    // case.
    return std::make_shared<const orsolt::ui::ElementBuilder>(
        [text = *unit](kui::Window&, kui::App&) { return *unit_suffix(text); });
}

kui::AnyElement bound_control(const kui::Entity<orsolt::ui::InputState>& input, bool valid,
                              const std::string& unit, kui::Window& window, kui::App& app) {
    auto field = orsolt::ui::Input(input)
                     .min_w(kui::Length(kui::relative(1)))
                     .suffix(unit_suffix_builder(kui::SharedString(unit)))
                     .render(window, app);
    if (!valid)
        field.border_color(design::design_color("danger"));
    return settings_form::control_slot(std::move(field));
}

std::optional<kui::SharedString> unit_label(std::optional<telemetry::ConcreteUnit> display_unit) {
    if (!display_unit)
        return std::nullopt;
    return kui::SharedString(std::string(display_unit->symbol()));
}

}  // namespace kelvanor::desk::axis
