#pragma once
// The steps of the setting values editor on a whole set of named script settings: each takes
// the current set and gives the whole new set to write back, or nothing when there is nothing
// to write (the named entry is gone). Adding is the one step that can be refused; its messages
// are the ones shown under the editor's add line.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::desk {

// The set with the entry's number replaced.
std::optional<ScriptSettings> with_setting_number(const ScriptSettings& settings,
                                                  std::string_view name, double value);
// The set with the entry in another unit (none: a plain number). Between two units of one kind
// the number is converted so that the quantity stays; otherwise it is kept as it is.
std::optional<ScriptSettings> with_setting_unit(const ScriptSettings& settings,
                                                std::string_view name,
                                                std::optional<telemetry::ConcreteUnit> unit);
std::optional<ScriptSettings> without_setting(const ScriptSettings& settings,
                                              std::string_view name);
// The set with a new entry, refused when the name or value is not valid, the name is already
// set, or the set holds the most settings it may.
std::expected<ScriptSettings, std::string> with_new_setting(
    const ScriptSettings& settings, const std::string& name, double value,
    std::optional<telemetry::ConcreteUnit> unit);

// The hint under a row when the global values are shown: "Global: 2 bar", or "Not set
// globally".
std::string global_setting_hint(const ScriptSettings& global, std::string_view name);

}  // namespace kelvanor::desk
