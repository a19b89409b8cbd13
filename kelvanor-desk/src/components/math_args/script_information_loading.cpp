#include "kelvanor-desk/components/math_args/script_information_loading.hpp"

#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "ui-framework/task.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

// Kept under "{field id}-extract": while it lives, the field's extraction has been started.
struct ExtractionStarted {};

// The extraction runs on the pool and the windows are drawn again on the UI thread by a task
// of the app's own loop: an app that goes away first drops the task with its loop, so nothing
// reaches the app after it is gone.
void run_extraction(ScriptExtraction extract, kui::App& app) {
    app.foreground()
        .spawn([extract = std::move(extract), &app]() mutable {
            return [](ScriptExtraction work, kui::App& a) -> kui::Task<void> {
                co_await a.background().compute(std::move(work));
                a.refresh_windows();
            }(std::move(extract), app);
        })
        .detach();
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
