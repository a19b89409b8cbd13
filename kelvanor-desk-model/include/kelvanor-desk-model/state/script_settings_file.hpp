#pragma once
// The global script settings carried out of the program and back in as a file (by default
// "script-settings.json"): the export document written with two-space indentation, the file
// read back as a validated settings map, and the texts the setting editors show for a value
// and for a unit. Failures are plain texts; nothing here changes the store.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kelvanor-application/json.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {

inline constexpr std::string_view default_script_settings_file_name = "script-settings.json";

// Replaces the file atomically (an old file stays whole when the write fails); the error is the
// system's text.
std::expected<void, std::string> write_script_settings_file(const std::filesystem::path& path,
                                                            const application::Json& document);
// The file's settings, or the system's, the JSON reader's or the document's refusal.
std::expected<ScriptSettings, std::string> read_script_settings_file(
    const std::filesystem::path& path);

// The value rounded to nine decimals in plain decimal notation, then " " and the unit if any.
std::string setting_value_text(const SettingValue& setting);

// A unit a setting may be given in, with the text that names it.
struct ScriptUnitLabel {
    telemetry::ConcreteUnit unit;
    std::string_view label;
};
// The units a setting may be given in the setting editors, in the unit list's order (kinds
// without units left out): each labelled by its symbol when that reads back as the unit, else by
// its sub-unit's name when that does; a unit neither names is not offered. Built once.
std::span<const ScriptUnitLabel> script_unit_catalogue();
// The text a setting stores for a catalogue unit; none for a unit the catalogue lacks.
std::optional<std::string> script_unit_text(telemetry::ConcreteUnit unit);
// The catalogue unit a stored unit text names; none for a text that is no unit or not listed.
std::optional<telemetry::ConcreteUnit> script_unit_from_text(std::string_view text);

}  // namespace kelvanor::desk
