#pragma once
// The field in which the user gives a script's number input its value: entry in a display unit
// of the user's choice, a slider with "Reset" when the input is bounded on both sides, and the
// label with its help icon. Numbers reach the owner in the input's canonical unit; the unit
// chosen for display is remembered per argument unit key with the workspace.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry-lib/units/concrete_unit.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"

namespace kelvanor::desk {

// How the field shows the input's unit.
struct UnitSpec {
    enum class Kind : std::uint8_t {
        Hidden,       // the input has no unit
        Unitless,     // "no unit" in place of a unit
        Convertible,  // a unit of `unit_kind`, remembered under `key`
    };
    Kind kind = Kind::Hidden;
    std::string key{};
    telemetry::CanonicalUnit unit_kind = telemetry::CanonicalUnit::None;

    static UnitSpec convertible(std::string key, telemetry::CanonicalUnit kind) {
        return {Kind::Convertible, std::move(key), kind};
    }
};

// What a number field shows; every number in the input's canonical unit.
struct NumberArgumentSpec {
    std::optional<double> min{};
    std::optional<double> max{};
    UnitSpec unit{};
    double value = 0;  // the explicit value, or the declared default
    double default_value = 0;
};

// A number means "set this value" (canonical unit); none means "remove the explicit value".
using NumberArgumentCallback =
    std::shared_ptr<const std::function<void(std::optional<double>, kui::App&)>>;

// The key under which an argument's display unit is remembered: the script's identity text
// (library path or file name), U+001F, the input name.
std::string argument_unit_key(std::string_view script_identity, std::string_view input);

// The units of a kind in the order the unit select lists them; none outside the 13 unit kinds.
std::vector<telemetry::ConcreteUnit> argument_units_of(telemetry::CanonicalUnit kind);

// A canonical number in the display unit (when there is one), rounded to 9 decimal places; the
// unrounded number when rounding does not give a finite one.
double shown_argument_number(double canonical, std::optional<telemetry::ConcreteUnit> display);
// What typed text reports: a finite decimal number written exactly so (no spaces around it), or
// none while the user is typing.
std::optional<double> parse_argument_number(std::string_view text);
// The slider's step over the shown range: a hundredth of it, never below 2^-52.
double argument_slider_step(double shown_min, double shown_max);
// "0.3 s", or the plain number without a display unit.
std::string argument_default_text(double shown_default,
                                  std::optional<telemetry::ConcreteUnit> display);
// The display unit's name in the field's state keys, "Speed(KilometersPerHour)"; empty without.
std::string argument_unit_state_name(std::optional<telemetry::ConcreteUnit> display);
// The display unit of a field, read from the remembered units and the unit set.
std::optional<telemetry::ConcreteUnit> argument_display_unit_of(const UnitSpec& unit,
                                                                const kui::App& app);

// The label, and a help icon carrying `help_id` whose tooltip is the trimmed description.
kui::AnyElement render_argument_label(std::string_view help_id, std::string label,
                                      const std::optional<std::string>& description,
                                      std::string_view color);

kui::AnyElement render_number_argument(const std::string& id, std::string label,
                                       const std::optional<std::string>& description,
                                       const NumberArgumentSpec& spec, bool stacked,
                                       NumberArgumentCallback on_number, kui::Window& window,
                                       kui::App& app);

}  // namespace kelvanor::desk
