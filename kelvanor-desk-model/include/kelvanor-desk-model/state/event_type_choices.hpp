#pragma once
// The choices a filter rule's type picker offers: the candidate event types not chosen yet, in
// byte order (upper-case letters before lower-case ones), each once. The chosen list is held in
// the same order, so membership is a binary search.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"

namespace kelvanor::desk {

struct EventTypeChoices {
    std::vector<std::string> chosen;  // byte order
    std::shared_ptr<const std::vector<std::string>> remaining;
    // Counted by the event settings view's tasks; starts at 0.
    std::shared_ptr<std::atomic<std::uint64_t>> counter =
        std::make_shared<std::atomic<std::uint64_t>>(0);
};

EventTypeChoices build_event_type_choices(std::vector<std::string> chosen,
                                          const std::vector<std::string>& candidates);

// A detector in its bare form (a script and the library path it came from), as older pages
// stored it and the page-event commands build it.
struct DetectorScriptConfiguration {
    std::optional<std::string> script_name{};
    telemetry::scripting::ScriptedMathChannel script{};
};

// The saved form: a new identity, the script and its name, the bindings its declaration holds,
// enabled.
application::records::script_settings::SavedDetector saved_detector_from_configuration(
    DetectorScriptConfiguration configuration);

}  // namespace kelvanor::desk
