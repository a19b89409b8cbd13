/*
 * Picks the text for a unit: fixed words for kinds named here, the unit's own symbol for the rest.
 */
#include "kelvanor-desk-model/traces/unit_choice_label.hpp"

#include <string>

namespace kelvanor::desk::traces {

using telemetry::CanonicalUnit;

kui::SharedString unit_choice_label(telemetry::ConcreteUnit unit) {
    switch (unit.kind()) {
        case CanonicalUnit::Count:
            return kui::SharedString("Count");
        case CanonicalUnit::None:
            return kui::SharedString("None");
        case CanonicalUnit::Custom:
            return kui::SharedString("Custom");
        case CanonicalUnit::Percentage:
            // Only the lowest bit tells: even sub-units are the unit fraction.
            if ((unit.sub_unit() & 1U) == 0)
                return kui::SharedString("Unit Fraction");
            // Odd sub-units leave the switch and get the symbol, as do the kinds under default.
            break;
        default:
            break;
    }
    return kui::SharedString(std::string(unit.symbol()));
}

}  // namespace kelvanor::desk::traces
