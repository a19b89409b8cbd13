/*
 * Turns a detector script configuration into an enabled saved detector with a fresh random id,
 * taking its arguments from the script's own bindings.
 */
#include "kelvanor-application/records/script_settings/saved_detector_configuration.hpp"

#include <utility>

namespace kelvanor::application::records::script_settings {

SavedDetector saved_detector_from_configuration(DetectorScriptConfiguration configuration) {
    SavedDetector detector;
    detector.id = Uuid::random_v4();
    detector.script_name = std::move(configuration.script_name);
    // Copied before the next line moves the script away; args is dereferenced, so it must not be
    // null.
    detector.arguments = *configuration.script.args;
    detector.script = std::move(configuration.script);
    detector.enabled = true;
    return detector;
}

}  // namespace kelvanor::application::records::script_settings
