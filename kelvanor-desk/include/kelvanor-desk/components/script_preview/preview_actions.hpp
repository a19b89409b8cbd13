#pragma once
// What the math channel editor's preview commands do (its RunPreview and CancelPreview actions
// and the "run-preview" toolbar button, which share these steps), and how that button reads.

#include "kelvanor-desk/components/script_preview/script_preview.hpp"
#include "kelvanor-desk/shortcuts/shortcut_table.hpp"

#include <optional>
#include <string>

namespace kelvanor::desk {

struct PreviewPaneToggle {
    bool preview_visible = false;
};

// Runs the preview of the script at `path` (library-relative). `registry_module` is the module
// flag of the script's library entry, none when the library has no entry for it. Nothing for a
// module. A hidden pane is shown and refreshed; then, unless the preview is running or has work
// out, a run starts: an aggregation script's at once, any other's after the refresh. Returns
// whether the editor's pane toggle changed (the editor then redraws).
bool run_script_preview(const std::string& path, std::optional<bool> registry_module,
                        PreviewPaneToggle& pane, const kui::Entity<ScriptPreview>& preview,
                        kui::App& app);

// Withdraws a run request and cancels the run in flight; the pane redraws.
void cancel_script_preview(const kui::Entity<ScriptPreview>& preview, kui::App& app);

struct RunPreviewButton {
    std::string label;     // "Run preview", "Retry preview" or "Cancel"
    std::string tooltip;   // with the shortcut's keys
    bool cancels = false;  // a click cancels the run in flight
};
RunPreviewButton run_preview_button(const ScriptPreview& preview, ShortcutPlatform platform);

// "Show the preview" or "Hide the preview", for the "open-preview" toolbar button.
const char* preview_toggle_tooltip(const PreviewPaneToggle& pane);

}  // namespace kelvanor::desk
