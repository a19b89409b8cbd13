#pragma once
// The named values that script inputs declaring `setting = "<name>"` read: one global set for
// the whole workspace, plus, for every open telemetry page, its overrides and the effective set
// its scripts read (overrides over globals). Sets are immutable shared snapshots: a change
// builds a new one and swaps it in, so readers keep whatever snapshot they took.
//
// Every effective change of the global set raises the script settings revision, asks for a
// publication of "script_settings" and records a workspace change. UI thread only.

#include <atomic>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-application/json.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

using telemetry::scripting::ScriptSettings;
using telemetry::scripting::SettingValue;
using ScriptSettingsSnapshot = std::shared_ptr<const ScriptSettings>;

inline constexpr std::size_t script_settings_limit = 256;
inline constexpr std::string_view script_settings_area = "script_settings";
inline constexpr std::string_view script_settings_format = "kelvanor_script_settings";

struct PageScriptSettings {
    ScriptSettingsSnapshot overrides;
    ScriptSettingsSnapshot effective;
};

// The store's change event: the global values changed.
struct ScriptSettingsChanged {};

struct ScriptSettingsStore {
    ScriptSettingsSnapshot global = std::make_shared<const ScriptSettings>();
    std::map<kui::EntityId, PageScriptSettings> pages{};

    // The new global values: false when equal to the current ones, else true; the first
    // refusal's message when the set is not valid (nothing changes then).
    std::expected<bool, std::string> replace_values(ScriptSettings values,
                                                    kui::Context<ScriptSettingsStore>& cx);
    // Whether each watched page is still alive; a page's entry goes with the page.
    std::map<kui::EntityId, std::weak_ptr<const void>> page_lives{};

    // Forgets the entries of released pages, then registers or updates a page's overrides; the
    // revision is not touched.
    void set_page_overrides(kui::EntityId page, ScriptSettingsSnapshot overrides,
                            kui::Context<ScriptSettingsStore>& cx);
    // The page's entry is forgotten once `alive` has expired.
    void watch_page(kui::EntityId page, std::weak_ptr<const void> alive) {
        page_lives.insert_or_assign(page, std::move(alive));
    }
    void remove_page(kui::EntityId page) {
        pages.erase(page);
        page_lives.erase(page);
    }
    // Drops the entries of the watched pages that have been released; whether any went.
    bool forget_released_pages();
};

struct ScriptSettingsEntity {
    kui::Entity<ScriptSettingsStore> entity;
};

struct ScriptSettingsRevision {
    std::shared_ptr<std::atomic<std::uint64_t>> counter =
        std::make_shared<std::atomic<std::uint64_t>>(0);
};

// At launch, from the opened workspace's global set; revision 0. Changes are recorded with
// the workspace from then on.
void install_script_settings(kui::App& app, ScriptSettings workspace_values);

// The global snapshot (shared, not copied); an empty set before the store exists.
ScriptSettingsSnapshot script_settings_snapshot(const kui::App& app);
// Once the current update has ended, drops the entries of pages released meanwhile (a page taken
// off the page list, or a page built for an edit and given up).
void forget_released_page_settings(kui::App& app);
// What a script on the page reads: the page's effective set when it is registered, else the
// global one.
ScriptSettingsSnapshot effective_script_settings(const kui::App& app,
                                                 std::optional<kui::EntityId> page);

ScriptSettings merge_script_settings(const ScriptSettings& global, const ScriptSettings& overrides);
// Nothing for a valid set, else the first message in name order.
std::optional<std::string> validate_script_settings(const ScriptSettings& settings);

// The export document: {"format", "version": 1, "settings": {name: {value, unit?}}}.
application::Json script_settings_document(const ScriptSettings& settings);
// The settings as a map of names to {value, unit?}, in name order.
application::Json script_settings_json(const ScriptSettings& settings);
// A plain map of names to numbers or {value, unit} (the published and the stored form) as a
// valid set; a setting named "format" is a setting there like any other.
std::expected<ScriptSettings, std::string> parse_script_settings_map(const application::Json& map);
// An import document (or a bare map of names to numbers or {value, unit}) as a valid set.
std::expected<ScriptSettings, std::string> parse_script_settings_document(
    const application::Json& document);

}  // namespace kelvanor::desk
