#include "kelvanor-desk/components/math_args/script_information_loading.hpp"

#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

// Kept under "{field id}-extract": while it lives, the field's extraction has been started.
struct ExtractionStarted {};

void run_extraction(ScriptExtraction extract, kui::App& app) {
    kui::App* owner = &app;
    app.background().run([owner, extract = std::move(extract)] {
        extract();
        owner->foreground().post([owner] { owner->refresh_windows(); });
    });
}

}  // namespace

void start_script_information_loading(const std::string& field_id, ScriptExtraction extract,
                                      kui::Window& window, kui::App& app) {
    (void)window.element_state<ExtractionStarted>(
        kui::ElementId(kui::SharedString(field_id + "-extract")), [&] {
            run_extraction(std::move(extract), app);
            return ExtractionStarted{};
        });
}

ScriptExtraction script_declaration_extraction(std::shared_ptr<const std::string> source,
                                               script_modules::ScriptModules modules) {
    return [source = std::move(source), modules = std::move(modules)] {
        // A failure is not cached and the field keeps what it shows without a declaration.
        (void)telemetry::scripting::parse_script_meta_cached(*source, modules);
    };
}

}  // namespace kelvanor::desk
