/*
 * Lists the display units as JSON and turns a label back into its unit. Both functions walk the
 * same unit list and use the symbol as the label.
 */
#include "kelvanor-desk/page/structural/display_unit_labels.hpp"

#include "telemetry-lib/units/canonical_unit.hpp"

namespace kelvanor::desk::structural {

application::Json display_unit_listing() {
    application::Json units = application::Json::array();
    for (const telemetry::ConcreteUnit unit : telemetry::all_concrete_units())
        units.push_back(
            {{"label", std::string(unit.symbol())},
             {"canonical_unit", std::string(telemetry::canonical_unit_name(unit.kind()))}});
    return {{"units", std::move(units)}};
}

std::expected<std::optional<telemetry::ConcreteUnit>, application::ApplicationError>
display_unit_of_label(std::string_view label) {
    // An empty optional is a success that means no fixed unit; an unknown label is an error
    // instead.
    if (label == automatic_display_unit)
        return std::optional<telemetry::ConcreteUnit>();
    for (const telemetry::ConcreteUnit unit : telemetry::all_concrete_units()) {
        // The match is exact, including case, and the first unit with the symbol wins.
        if (unit.symbol() == label)
            return std::optional(unit);
    }
    return std::unexpected(application::ApplicationError::make(
        application::ErrorCode::invalid_arguments,
        "Unknown display-unit label. Inspect plot_channels.units."));
}

}  // namespace kelvanor::desk::structural
