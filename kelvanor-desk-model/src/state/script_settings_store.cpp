/*
 * Keeps the workspace-wide script settings and each page's overrides, and converts settings to and
 * from JSON. A page holds its overrides beside a ready merged snapshot, so reading its effective
 * settings is a lookup, but a change of the global values has to rebuild those snapshots.
 * Snapshots are shared pointers to const maps that get replaced, not edited, so a reader holding
 * one keeps a consistent set. Parsing checks the shape first and validates after; replace_values
 * validates for itself, so a merged set over the limit is refused there.
 */
#include "kelvanor-desk-model/state/script_settings_store.hpp"

#include <cmath>

#include "kelvanor-application/registry/record_reader.hpp"
#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "kelvanor-desk-model/state/ui_state_changes.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "telemetry-lib/scripting/channels/script_input_resolution.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

constexpr const char* not_settings_file_message = "This is not a Kelvanor settings file.";
constexpr const char* newer_file_message = "This settings file was written by a newer Kelvanor.";
constexpr const char* entry_shape_prefix =
    "Settings must map names to numbers or {\"value\", \"unit\"}: ";
constexpr const char* entry_shape_detail = "data did not match any variant of untagged enum Entry";

std::string too_many_message() {
    return "Use at most " + std::to_string(script_settings_limit) + " settings.";
}

// Both 3 and {"value": 3} give the value 3 without a unit.
std::optional<SettingValue> read_entry(const Json& entry) {
    if (entry.is_number())
        return SettingValue{.value = entry.get<double>(), .unit = std::nullopt};
    // A member besides the value and its unit is left unread, as records skip keys they do
    // not know.
    if (!entry.is_object() || !entry.contains("value") || !entry["value"].is_number())
        return std::nullopt;
    std::optional<std::string> unit;
    // A null unit counts as absent, while a number or any other non-string there refuses the
    // entry.
    if (entry.contains("unit") && !entry["unit"].is_null()) {
        if (!entry["unit"].is_string())
            return std::nullopt;
        unit = entry["unit"].get<std::string>();
    }
    // A blank unit stays as given, so the unit check refuses it; only the set operation drops it.
    return SettingValue{.value = entry["value"].get<double>(), .unit = std::move(unit)};
}

// One bad entry refuses the whole map, so a caller never gets part of the settings.
std::expected<ScriptSettings, std::string> read_settings_map(const Json& settings) {
    if (!settings.is_object())
        return std::unexpected(std::string(entry_shape_prefix) +
                               application::invalid_type_text(settings, "a map"));
    ScriptSettings read;
    for (const auto& [name, entry] : settings.items()) {
        auto value = read_entry(entry);
        if (!value)
            return std::unexpected(std::string(entry_shape_prefix) + entry_shape_detail);
        read.insert_or_assign(name, std::move(*value));
    }
    return read;
}

// Runs only after the global values really changed. Page overrides just mark the UI state, so they
// move neither the revision counter nor the publication.
void after_global_change(kui::App& app) {
    mark_ui_state_changed(app);
    if (const auto* revision = app.try_global<ScriptSettingsRevision>())
        revision->counter->fetch_add(1);
    request_area_publication(app, script_settings_area);
}

}  // namespace

// An override replaces the whole setting, unit included: a global "a" of 1 bar under an override
// "a" of 2 gives 2 with no unit.
ScriptSettings merge_script_settings(const ScriptSettings& global,
                                     const ScriptSettings& overrides) {
    ScriptSettings merged = global;
    for (const auto& [name, value] : overrides)
        merged.insert_or_assign(name, value);
    return merged;
}

// Returns the first reason to refuse, or nothing when the settings pass. Exactly
// script_settings_limit settings are still accepted.
std::optional<std::string> validate_script_settings(const ScriptSettings& settings) {
    if (settings.size() > script_settings_limit)
        return too_many_message();
    for (const auto& [name, value] : settings)
        if (auto refused = telemetry::scripting::validate_script_setting(name, value))
            return refused;
    return std::nullopt;
}

// Gives true when the values were replaced and false when they equal the current ones, in which
// case nobody is notified. On an error the store is left as it was.
std::expected<bool, std::string> ScriptSettingsStore::replace_values(
    ScriptSettings values, kui::Context<ScriptSettingsStore>& cx) {
    if (auto refused = validate_script_settings(values))
        return std::unexpected(std::move(*refused));
    if (values == *global)
        return false;
    global = std::make_shared<const ScriptSettings>(std::move(values));
    // The pages still hold merges with the old global values. With overrides {b: 2}, a change of
    // the global set from {a: 1} to {a: 5} must turn the page's {a: 1, b: 2} into {a: 5, b: 2}.
    // The overrides can be dereferenced because set_page_overrides stores an empty map in place of
    // null.
    for (auto& [page, settings] : pages)
        settings.effective = std::make_shared<const ScriptSettings>(
            merge_script_settings(*global, *settings.overrides));
    // This event reaches the subscription made in install_script_settings, which records a
    // workspace change. Page overrides emit no such event.
    cx.emit(ScriptSettingsChanged{});
    cx.notify();
    after_global_change(cx);
    return true;
}

void ScriptSettingsStore::set_page_overrides(kui::EntityId page, ScriptSettingsSnapshot overrides,
                                             kui::Context<ScriptSettingsStore>& cx) {
    forget_released_pages();
    if (!overrides)
        overrides = std::make_shared<const ScriptSettings>();
    auto it = pages.find(page);
    // Compares pointers, not contents, as a cheap way out when the same snapshot is set again. An
    // equal map in another snapshot goes on to the comparison below.
    if (it != pages.end() && it->second.overrides == overrides)
        return;
    // Without overrides the page shares the global snapshot instead of copying it.
    auto effective =
        overrides->empty()
            ? global
            : std::make_shared<const ScriptSettings>(merge_script_settings(*global, *overrides));
    // Must be worked out before the entry is overwritten, since it reads the old effective values.
    // A page seen for the first time counts as changed.
    const bool changed = it == pages.end() || *it->second.effective != *effective;
    // Stored even when the effective values stay equal. With a global a = 1 and an override a = 1
    // nothing looks different now, but once the global becomes 2 the page must still read 1.
    pages[page] = {.overrides = std::move(overrides), .effective = std::move(effective)};
    if (!changed)
        return;
    cx.notify();
    mark_ui_state_changed(cx);
}

// Drops the settings of pages whose life marker has expired and tells whether there were any. Only
// page_lives is walked, so a page without a marker keeps its settings.
bool ScriptSettingsStore::forget_released_pages() {
    bool forgot = false;
    for (auto it = page_lives.begin(); it != page_lives.end();) {
        if (!it->second.expired()) {
            ++it;
            continue;
        }
        pages.erase(it->first);
        // Erasing invalidates the iterator, so the walk goes on from the one erase returns.
        it = page_lives.erase(it);
        forgot = true;
    }
    return forgot;
}

// The store is looked up when the deferred call runs, not now, and a missing store simply ends it.
void forget_released_page_settings(kui::App& app) {
    app.defer([](kui::App& later) {
        const auto* store = later.try_global<ScriptSettingsEntity>();
        if (store == nullptr)
            return;
        later.update(store->entity, [](ScriptSettingsStore& settings, auto&) {
            settings.forget_released_pages();
        });
    });
}

void install_script_settings(kui::App& app, ScriptSettings workspace_values) {
    ScriptSettingsStore store;
    // The global snapshot must be set before the store is used, as merging and comparing
    // dereference it without a null test.
    store.global = std::make_shared<const ScriptSettings>(std::move(workspace_values));
    auto entity = app.new_entity_with(std::move(store));
    app.subscribe<ScriptSettingsChanged>(entity,
                                         [](const auto&, const ScriptSettingsChanged&,
                                            kui::App& app) { record_workspace_change(app); })
        .detach();
    app.set_global(ScriptSettingsEntity{entity});
    app.set_global(ScriptSettingsRevision{});
}

// Without an installed store this gives an empty map and not null, so callers can dereference the
// result directly.
ScriptSettingsSnapshot script_settings_snapshot(const kui::App& app) {
    const auto* store = app.try_global<ScriptSettingsEntity>();
    if (store == nullptr)
        return std::make_shared<const ScriptSettings>();
    return store->entity.read(app).global;
}

ScriptSettingsSnapshot effective_script_settings(const kui::App& app,
                                                 std::optional<kui::EntityId> page) {
    const auto* store = app.try_global<ScriptSettingsEntity>();
    if (store == nullptr)
        return std::make_shared<const ScriptSettings>();
    const auto& held = store->entity.read(app);
    // A page that never set overrides has no entry and reads the global values.
    if (page)
        if (auto it = held.pages.find(*page); it != held.pages.end())
            return it->second.effective;
    return held.global;
}

Json script_settings_json(const ScriptSettings& settings) {
    Json out = Json::object();
    for (const auto& [name, setting] : settings) {
        Json entry = Json::object();
        entry["value"] = setting.value;
        // The key is left out when there is no unit, which read_entry reads back as no unit.
        if (setting.unit)
            entry["unit"] = *setting.unit;
        out[name] = std::move(entry);
    }
    return out;
}

Json script_settings_document(const ScriptSettings& settings) {
    Json document = Json::object();
    document["format"] = std::string(script_settings_format);
    document["version"] = 1;
    document["settings"] = script_settings_json(settings);
    return document;
}

std::expected<ScriptSettings, std::string> parse_script_settings_map(const Json& map) {
    auto read = read_settings_map(map);
    if (!read)
        return read;
    if (auto refused = validate_script_settings(*read))
        return std::unexpected(std::move(*refused));
    return read;
}

// Accepts the full document or a bare map such as {"a": 3}; the presence of "format" decides which
// one it is.
std::expected<ScriptSettings, std::string> parse_script_settings_document(const Json& document) {
    const Json* settings = &document;
    // Stands in for an absent "settings" member. Being null and not an object, it ends in the same
    // message as a settings member of the wrong type. It is declared out here so that the pointer
    // to it stays valid until the last line.
    const Json missing = nullptr;
    if (document.is_object() && document.contains("format")) {
        if (document["format"] != Json(std::string(script_settings_format)))
            return std::unexpected(not_settings_file_message);
        // An absent version, a float such as 1.0 and any integer but 1 all end with this message.
        if (!document.contains("version") || !document["version"].is_number_integer() ||
            document["version"] != 1)
            return std::unexpected(newer_file_message);
        settings = document.contains("settings") ? &document["settings"] : &missing;
    }
    return parse_script_settings_map(*settings);
}

}  // namespace kelvanor::desk
