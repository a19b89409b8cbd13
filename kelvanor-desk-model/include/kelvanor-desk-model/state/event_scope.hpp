#pragma once
// The event handling pieces that lean on the scripts: which events a lane or list covers (its
// scope, read from JSON), and how an event detector finds its script: from the library when it
// names a library script that loaded, else from the declaration saved with the detector, with the
// detector's setting overrides applied over the declared defaults.

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/widgets/widget_enums.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::desk {

using application::records::widgets::EventScope;

inline constexpr const char* choose_event_script_text = "Choose an event script.";
inline constexpr const char* script_not_loaded_text = "Script could not be loaded.";

// The variant's name as a string, or an object with that name as its only key.
std::expected<EventScope, std::string> read_event_scope(const application::Json& value);

struct DetectorScriptReference {
    std::optional<std::string> library_path{};
    telemetry::scripting::SharedScriptMeta saved_declaration{};
    // Setting name -> value, in name order.
    std::map<std::string, double, std::less<>> overrides{};
};

// The library's entry for the detector's path: its declaration when it loaded, else why not.
struct DetectorLibraryEntry {
    std::shared_ptr<const std::string> source = std::make_shared<const std::string>();
    telemetry::scripting::SharedScriptMeta declaration{};
    std::optional<std::string> load_error{};
};

std::expected<telemetry::scripting::SharedScriptMeta, std::string> resolve_detector_script(
    const DetectorScriptReference& detector, const std::optional<DetectorLibraryEntry>& entry);

// Inserts or replaces the override of a setting; none removes it.
void set_setting_override(DetectorScriptReference& detector, const std::string& name,
                          std::optional<double> value);

}  // namespace kelvanor::desk
