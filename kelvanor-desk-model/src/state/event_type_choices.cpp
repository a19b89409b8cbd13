/*
 * Splits event types into a sorted chosen list and a sorted list of those left to pick, and turns
 * a script configuration into an enabled saved detector with a new random id.
 */
#include "kelvanor-desk-model/state/event_type_choices.hpp"

#include <algorithm>

namespace kelvanor::desk {

EventTypeChoices build_event_type_choices(std::vector<std::string> chosen,
                                          const std::vector<std::string>& candidates) {
    // std::string compares byte by byte, a shorter text first when the longer begins with it.
    std::sort(chosen.begin(), chosen.end());
    std::vector<std::string> remaining;
    // The binary search relies on chosen being sorted above. Chosen {b} with candidates {c, a, b,
    // a} leaves {c, a, a} here and {a, c} at the end.
    for (const std::string& candidate : candidates)
        if (!std::binary_search(chosen.begin(), chosen.end(), candidate))
            remaining.push_back(candidate);
    std::stable_sort(remaining.begin(), remaining.end());
    // unique drops only adjacent repeats, so it must follow the sort.
    remaining.erase(std::unique(remaining.begin(), remaining.end()), remaining.end());
    return {.chosen = std::move(chosen),
            .remaining = std::make_shared<const std::vector<std::string>>(std::move(remaining))};
}

application::records::script_settings::SavedDetector saved_detector_from_configuration(
    DetectorScriptConfiguration configuration) {
    application::records::script_settings::SavedDetector saved;
    saved.id = application::Uuid::random_v4();
    saved.script_name = std::move(configuration.script_name);
    // The arguments are copied out before the script that holds them is moved away.
    if (configuration.script.args)
        saved.arguments = *configuration.script.args;
    saved.script = std::move(configuration.script);
    saved.enabled = true;
    return saved;
}

}  // namespace kelvanor::desk
