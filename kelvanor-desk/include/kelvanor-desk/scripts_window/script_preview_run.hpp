#pragma once
// The replay run of a math channel or event script: the editor's text with the modules it
// requires and the script settings, replayed on the chosen outing (and lap, and reference lap,
// which may lie in another outing) by the analysis worker. It runs on the analysis service's
// loop and sees only its inputs; every failure ends it at once with that failure.

#include <map>
#include <optional>
#include <string>

#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk/scripts_window/script_preview.hpp"

namespace kelvanor::desk {

struct PreviewRunInputs {
    std::string script;
    std::string script_path;
    LibraryScripts library{};
    ScriptSettingsSnapshot settings{};
    application::Uuid outing;
    application::Uuid reference_outing;  // the outing itself unless the reference lies elsewhere
    std::optional<application::Uuid> lap{};
    std::optional<application::Uuid> reference_lap{};
    std::map<std::string, application::Json, std::less<>> overrides{};
};

// The worker request of a run over the captured snapshots: `telemetry` over the target alone,
// or `telemetry_reference` over target and reference when the reference lap is in another outing.
application::WorkerRequest preview_run_request(const PreviewRunInputs& inputs,
                                               const application::CatalogSnapshot& target,
                                               const application::CatalogSnapshot* reference);

application::Task<PreviewOutcome> run_preview(PreviewRunInputs inputs, ScriptPreviewLink link,
                                              application::JobToken cancel);

}  // namespace kelvanor::desk
