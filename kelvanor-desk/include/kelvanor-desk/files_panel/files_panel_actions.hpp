#pragma once
// The unit actions the files panel's buttons dispatch. The panel does not handle them itself:
// the root view collapses the panel, opens the tools or the scripts window. Its "Load Data"
// buttons send the root's LoadTelemetry, as the key binding and the application menu do.

#include <string_view>

#include "ui-framework/action.hpp"

namespace kelvanor::desk {

// The three unit actions of the toolbar go by bare names, without a namespace.
struct CollapseFilesPanel : kui::ActionOf<CollapseFilesPanel> {
    static constexpr std::string_view action_name = "CollapseFilesPanel";
};
// The toolbar's "Orsolt Cloud": shows or hides the cloud browser.
struct ToggleOrsoltCloud : kui::ActionOf<ToggleOrsoltCloud> {
    static constexpr std::string_view action_name = "ToggleOrsoltCloud";
};
// The toolbar's "Scripts": opens the scripts window, or brings it to the front.
struct ManageMathChannels : kui::ActionOf<ManageMathChannels> {
    static constexpr std::string_view action_name = "ManageMathChannels";
};

// Registers the panel's actions, so key bindings can name them.
void register_files_panel_actions(kui::App& app);

}  // namespace kelvanor::desk
