#pragma once
// The editor of a set of named script settings: one row per entry (its name, its number, its
// unit and a remove button; with the global values given, the global value of the same name
// under it), then a line that adds an entry. The editor owns no values: its source reads the
// current set and takes a whole new set, and every change reads the set afresh first.
//
// A value rebuilt at every draw. The add line's name, number, unit and last refusal live as
// window state under "{id}-new" while the editor is shown under the same id.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "ui-framework/element.hpp"

namespace kelvanor::desk {

// Where the edited set lives (the global script settings, a page's overrides). UI thread only.
struct SettingValuesSource {
    std::function<ScriptSettingsSnapshot(const kui::App&)> values;
    // Takes the whole new set; the refusal's text otherwise.
    std::function<std::expected<void, std::string>(ScriptSettings, kui::App&)> set_values;
};

struct SettingValuesEditor {
    SettingValuesEditor(std::string id, std::shared_ptr<const SettingValuesSource> source)
        : id(std::move(id)), source(std::move(source)) {}

    std::string id;
    std::shared_ptr<const SettingValuesSource> source;
    std::string add_label = "Add setting";
    std::string empty_text = "No settings yet.";
    // When given, each row tells the global value of its name.
    ScriptSettingsSnapshot global_values = nullptr;

    kui::AnyElement render(kui::Window& window, kui::App& app) &&;
};

}  // namespace kelvanor::desk
