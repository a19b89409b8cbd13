#include "kelvanor-desk/root/root_actions.hpp"

#include "kelvanor-desk/page/page_actions.hpp"
#include "kelvanor-desk/shortcuts/shortcut_actions.hpp"
#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"
#include "kelvanor-desk/video/video_actions.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/key_binding.hpp"

namespace kelvanor::desk::root {
namespace {

// Marks an app whose root actions are registered.
struct RootActionsRegistered {};

}  // namespace

void register_root_actions(kui::App& app) {
    if (app.has_global<RootActionsRegistered>()) {
        return;
    }
    app.set_global(RootActionsRegistered{});
    kui::register_action<LoadTelemetry>(app);
    kui::register_action<LoadTrack>(app);
    kui::register_action<AddTelemetryPage>(app);
    kui::register_action<RemoveTelemetryPage>(app);
    // The pages' own actions, so a key-binding file can name them too.
    register_page_actions(app);
    // The video panel's transport actions, so a key-binding file can name them.
    actions::register_video_actions(app.actions());
    // The math channel editor's commands, likewise; the editor answers them while it has focus.
    kui::register_action<math_channel_editor::SaveScript>(app);
    kui::register_action<math_channel_editor::RunPreview>(app);
    kui::register_action<math_channel_editor::CancelPreview>(app);
    register_shortcut_bindings(app);
}

}  // namespace kelvanor::desk::root
