#pragma once

#include <expected>

#include "telemetry-lib/units/concrete_unit.hpp"
#include "telemetry-lib/util/json_form.hpp"
#include "telemetry-lib/util/json_value.hpp"

namespace kelvanor::telemetry {

// JSON forms of units. A kind is its name ("Speed"). A concrete unit with a
// sub-unit is {"<kind>":"<sub-unit>"}, such as {"Speed":"KilometersPerHour"};
// None and Custom are the bare strings "None" and "Custom". Time and speed
// sub-units on their own are their names ("Milliseconds", "Knots").
json::Json unit_to_json(ConcreteUnit unit);
json::Json canonical_unit_to_json(CanonicalUnit kind);
json::Json time_unit_to_json(TimeUnit unit);

// Reading accepts the written forms, and every name without data also as an
// object whose only member is that name with null: {"Seconds":null},
// {"Speed":{"Knots":null}}. Names match exactly; anything else is refused.
std::expected<ConcreteUnit, json::JsonFormError> unit_from_json(const json::Json& value);
std::expected<CanonicalUnit, json::JsonFormError> canonical_unit_from_json(const json::Json& value);
std::expected<TimeUnit, json::JsonFormError> time_unit_from_json(const json::Json& value);

}  // namespace kelvanor::telemetry
