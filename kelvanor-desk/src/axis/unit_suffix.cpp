#include "kelvanor-desk/axis/unit_suffix.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk::axis {

namespace design = orsolt::ui::design;

std::optional<kui::AnyElement> unit_suffix(const std::optional<kui::SharedString>& unit) {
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
    return std::make_shared<const orsolt::ui::ElementBuilder>(
        [text = *unit](kui::Window&, kui::App&) { return *unit_suffix(text); });
}

std::optional<kui::SharedString> unit_label(std::optional<telemetry::ConcreteUnit> display_unit) {
    if (!display_unit)
        return std::nullopt;
    return kui::SharedString(std::string(display_unit->symbol()));
}

}  // namespace kelvanor::desk::axis
