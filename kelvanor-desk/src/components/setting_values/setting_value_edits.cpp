/*
 * Works out changed copies of a set of script settings; the set passed in is never altered, and
 * writing the result is left to the caller. Edits to an existing setting give nothing when the
 * name is absent, while adding one gives either the new set or a text saying why it was refused.
 */
#include "kelvanor-desk/components/setting_values/setting_value_edits.hpp"

#include <fmt/format.h>

#include "kelvanor-desk-model/state/script_settings_file.hpp"
#include "telemetry-lib/scripting/channels/script_input_resolution.hpp"

namespace kelvanor::desk {

using telemetry::ConcreteUnit;

std::optional<ScriptSettings> with_setting_number(const ScriptSettings& settings,
                                                  std::string_view name, double value) {
    ScriptSettings changed = settings;
    const auto entry = changed.find(name);
    // A row may outlive its setting, for instance when it was removed elsewhere; the empty result
    // keeps the edit from bringing it back.
    if (entry == changed.end())
        return std::nullopt;
    entry->second.value = value;
    return changed;
}

std::optional<ScriptSettings> with_setting_unit(const ScriptSettings& settings,
                                                std::string_view name,
                                                std::optional<ConcreteUnit> unit) {
    ScriptSettings changed = settings;
    const auto entry = changed.find(name);
    if (entry == changed.end())
        return std::nullopt;
    SettingValue& setting = entry->second;
    const std::optional<ConcreteUnit> old_unit =
        setting.unit ? script_unit_from_text(*setting.unit) : std::nullopt;
    // Within one kind the quantity stays the same and the number is converted: 1.5 kg changed to g
    // becomes 1500. With no old or new unit, an old unit text that can't be read, or units of
    // different kinds, the number is kept and only the unit changes.
    if (old_unit && unit && old_unit->kind() == unit->kind())
        setting.value = unit->from_canonical(old_unit->to_canonical(setting.value));
    setting.unit = unit ? script_unit_text(*unit) : std::nullopt;
    return changed;
}

std::optional<ScriptSettings> without_setting(const ScriptSettings& settings,
                                              std::string_view name) {
    ScriptSettings changed = settings;
    const auto entry = changed.find(name);
    if (entry == changed.end())
        return std::nullopt;
    changed.erase(entry);
    return changed;
}

std::expected<ScriptSettings, std::string> with_new_setting(const ScriptSettings& settings,
                                                            const std::string& name, double value,
                                                            std::optional<ConcreteUnit> unit) {
    const SettingValue setting =
        SettingValue::make(value, unit ? script_unit_text(*unit) : std::nullopt);
    // Validation runs before the other checks, so a malformed name is reported as such. A
    // duplicate is looked for before the limit, so in a full set it still gets the hint about its
    // row.
    if (auto refusal = telemetry::scripting::validate_script_setting(name, setting))
        return std::unexpected(std::move(*refusal));
    if (settings.contains(name))
        return std::unexpected(fmt::format("'{}' is already set; edit its row instead.", name));
    // The size is taken before the addition, so a set one short of the limit still accepts a
    // setting and then stands exactly at it.
    if (settings.size() >= script_settings_limit)
        return std::unexpected(fmt::format("Use at most {} settings.", script_settings_limit));
    ScriptSettings changed = settings;
    changed.emplace(name, setting);
    return changed;
}

std::string global_setting_hint(const ScriptSettings& global, std::string_view name) {
    const auto entry = global.find(name);
    if (entry == global.end())
        return "Not set globally";
    return "Global: " + setting_value_text(entry->second);
}

}  // namespace kelvanor::desk
