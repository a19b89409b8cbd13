/*
 * Turns requests to run or cancel a preview into changes of the preview entity, and derives the
 * button and toggle texts from its state. A run also opens the pane.
 */
#include "kelvanor-desk/components/script_preview/preview_actions.hpp"

#include "kelvanor-desk/math_channels/library_script.hpp"
#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

namespace {

// An answer from the registry wins over the file name, even when that answer is false.
bool is_module(const std::string& path, std::optional<bool> registry_module) {
    return registry_module ? *registry_module : is_module_file_name(path);
}

}  // namespace

// Returns true when this call opened the pane. A module has no preview run, so it gives false and
// leaves the pane as it was.
bool run_script_preview(const std::string& path, std::optional<bool> registry_module,
                        PreviewPaneToggle& pane, const kui::Entity<ScriptPreview>& preview,
                        kui::App& app) {
    if (is_module(path, registry_module))
        return false;
    const bool shown_now = !pane.preview_visible;
    app.update(preview, [&](ScriptPreview& p, kui::Context<ScriptPreview>& cx) {
        if (shown_now)
            p.schedule_refresh(cx);
        if (p.running || p.outstanding_work != 0)
            return;
        if (p.aggregation) {
            p.run_aggregation_preview(cx);
            return;
        }
        // The run starts once the refreshed inputs have arrived, where this request is consumed.
        // If opening the pane has already scheduled a refresh, the call below adds none and that
        // refresh picks the request up.
        p.run_requested = true;
        p.schedule_refresh(cx);
    });
    pane.preview_visible = true;
    return shown_now;
}

void cancel_script_preview(const kui::Entity<ScriptPreview>& preview, kui::App& app) {
    app.update(preview, [](ScriptPreview& p, kui::Context<ScriptPreview>& cx) {
        // Withdraws a run still waiting for its inputs; cancel_run deals with one that has
        // started.
        p.run_requested = false;
        p.cancel_run(cx);
    });
}

RunPreviewButton run_preview_button(const ScriptPreview& preview, ShortcutPlatform platform) {
    if (preview.running)
        return {.label = "Cancel",
                .tooltip = label_with_shortcut("Cancel the preview",
                                               ShortcutId::MathEditorCancelPreview, platform),
                .cancels = true};
    return {.label = preview.retry ? "Retry preview" : "Run preview",
            .tooltip = label_with_shortcut("Replay the script on the selected outing",
                                           ShortcutId::MathEditorRunPreview, platform)};
}

const char* preview_toggle_tooltip(const PreviewPaneToggle& pane) {
    return pane.preview_visible ? "Hide the preview" : "Show the preview";
}

}  // namespace kelvanor::desk
