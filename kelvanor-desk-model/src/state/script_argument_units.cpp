/*
 * Remembers display units by script argument key in an observed entity, so that a replacement
 * marks the workspace changed. Reads copy the held units, and a change writes the whole copy back.
 * Before installation, reads give an empty set and writes are dropped.
 */
#include "kelvanor-desk-model/state/script_argument_units.hpp"

#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "kelvanor-desk-model/traces/display_unit.hpp"

namespace kelvanor::desk {

void install_script_argument_units(kui::App& app, ArgumentUnits initial) {
    auto entity = app.new_entity_with(std::move(initial));
    app.observe(entity, [](const kui::Entity<ArgumentUnits>&,
                           kui::App& app) { record_workspace_change(app); })
        .detach();
    app.set_global(ArgumentUnitsEntity{entity});
}

ArgumentUnits script_argument_units(const kui::App& app) {
    const auto* global = app.try_global<ArgumentUnitsEntity>();
    return global == nullptr ? ArgumentUnits{} : global->entity.read(app);
}

void replace_script_argument_units(kui::App& app, ArgumentUnits units) {
    const auto* global = app.try_global<ArgumentUnitsEntity>();
    if (global == nullptr)
        return;
    app.update(global->entity, [&](ArgumentUnits& held, kui::Context<ArgumentUnits>& cx) {
        // Notifies without comparing, so a caller has to filter out unchanged values itself, as
        // set_script_argument_unit does.
        held = std::move(units);
        cx.notify();
    });
}

telemetry::ConcreteUnit argument_display_unit(const ArgumentUnits& units, std::string_view key,
                                              telemetry::CanonicalUnit kind,
                                              settings_units::UnitSet unit_set) {
    // A remembered unit of another kind is passed over: if the key holds km/h and the argument now
    // measures mass, the default mass unit is returned and the stored entry stays.
    if (const auto found = units.units.find(key);
        found != units.units.end() && found->second.kind() == kind)
        return found->second;
    return traces::default_display_unit(kind, unit_set);
}

void set_script_argument_unit(kui::App& app, std::string_view key, telemetry::ConcreteUnit unit) {
    ArgumentUnits units = script_argument_units(app);
    // The unit already remembered is no change: the workspace is not marked changed for it.
    if (const auto found = units.units.find(std::string(key));
        found == units.units.end() || found->second != unit) {
        units.units.insert_or_assign(std::string(key), unit);
        replace_script_argument_units(app, std::move(units));
    }
    app.refresh_windows();
}

}  // namespace kelvanor::desk
