#pragma once
// The five edits of a page's event detectors: add one (a fresh id, no script, switched on),
// remove one, switch one on or off, choose its script, bind or unbind one of its script's
// arguments. An index past the list changes nothing. Choosing another script replaces the whole
// record (a new id, the script's arguments and copy) but keeps whether it is switched on;
// choosing the script it already has keeps its id, arguments and copy.
//
// On a page, every edit ends by invalidating the page's event results, also when it changed
// nothing, so that the page prepares its events again; a page closed meanwhile drops the edit.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "ui-framework/entity.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {

struct TelemetryPage;

using Detectors = std::vector<application::records::script_settings::SavedDetector>;

void add_detector(Detectors& detectors);
void remove_detector(Detectors& detectors, std::size_t index);
void set_detector_enabled(Detectors& detectors, std::size_t index, bool enabled);
void set_detector_script(Detectors& detectors, std::size_t index, const std::string& chosen,
                         application::records::script_settings::SavedDetector record);
void set_detector_argument(Detectors& detectors, std::size_t index, const std::string& name,
                           std::optional<telemetry::scripting::ScriptArgBinding> binding);

// Applies `edit` to the page's detectors, invalidates its event results and redraws it.
void edit_page_detectors(const kui::WeakEntity<TelemetryPage>& page,
                         const std::function<void(Detectors&)>& edit, kui::App& app);

}  // namespace kelvanor::desk
