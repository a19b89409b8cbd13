/*
 * Builds the toolbar's four groups of buttons from the application's current track, cursor axis
 * and workspace. A read-only snapshot of that shared state is taken first, and it decides the
 * labels, the selected axis and which buttons are enabled; the groups are then assembled from it.
 * Presses work on the live application instead, either by dispatching an action or by calling the
 * command directly, so they see what is current when the click comes. The caller's prefix goes
 * into the element ids, and its choice of form decides between labelled buttons and bare icons.
 */
#include "kelvanor-desk/files_panel/files_toolbar.hpp"

#include <fmt/format.h>

#include "files_panel/panel_controls.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_exchange.hpp"
#include "kelvanor-desk-model/state/workspaces.hpp"
#include "kelvanor-desk/components/application_actions.hpp"
#include "kelvanor-desk/files_panel/cursor_mode_buttons.hpp"
#include "kelvanor-desk/files_panel/files_panel_actions.hpp"
#include "kelvanor-desk/files_panel/track_editing_lap.hpp"
#include "kelvanor-desk/files_panel/workspace_manager.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/local_upload.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "kelvanor-desk/root/root_actions.hpp"
#include "kelvanor-desk/root/workspace_report.hpp"
#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"
#include "kelvanor-desk/track_editor/track_editor_dialog.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace controls = files_panel_controls;
namespace design = orsolt::ui::design;

// The action type is fixed when the button is built, but the action object is made anew at each
// press, so the handler carries no state.
template <typename Action>
controls::Press dispatch() {
    return [](kui::Window& window, kui::App&) { (void)window.dispatch_action(Action{}); };
}

// Failures of a workspace file command are told in the window it came from.
WorkspaceReport report_in_window(const kui::Window& window) {
    // Passes on the window's handle, not the reference, which is only known to be good during the
    // press.
    return root::workspace_report_in(window.handle());
}

// The current track's file goes to the cloud's track upload confirmation; nothing happens for a
// track without a file.
void upload_current_track(kui::Window& window, kui::App& app) {
    const auto* global = app.try_global<GlobalTrack>();
    const auto cloud = orsolt_cloud_entity(app);
    // The button's enabled state dates from when the toolbar was built, and the track or the cloud
    // may have changed since. Everything dereferenced below is therefore tested again here, in
    // order from the outside in: the global, its track, the track's file, then the cloud entity.
    if (!global || !global->track || !global->track->source_path || !cloud)
        return;
    TrackUploadRequest request{.file = *global->track->source_path, .extras = {}};
    app.update(*cloud, [&](OrsoltCloud& state, kui::Context<OrsoltCloud>& cx) {
        state.confirm_track_upload(std::move(request), window, cx);
    });
}

// Without a cursor entity the press has no effect. The change goes through the entity's update,
// which supplies the context that set_axis needs.
void set_cursor_axis(kui::App& app, CursorAxis axis) {
    if (const auto* cursor = app.try_global<CursorEntity>())
        app.update(cursor->entity,
                   [axis](CursorState& state, CursorContext& cx) { set_axis(state, cx, axis); });
}

kui::AnyElement axis_button(const CursorModeButton& choice, kui::App& app) {
    // The mode number is taken directly as a CursorAxis, and files_toolbar_sections casts the
    // other way when it asks for the buttons. The modes' numbers must therefore stay equal to the
    // enumeration's values, or a button would select a different axis from the one it shows.
    const auto axis = static_cast<CursorAxis>(choice.mode);
    const std::string icon = fmt::format("icons/{}.svg", choice.icon);
    auto button = controls::icon_button(
        kui::SharedString(choice.id), icon.c_str(), std::string(choice.label), true,
        [axis](kui::Window&, kui::App& a) { set_cursor_axis(a, axis); }, app);
    if (choice.selected)
        return kui::into_any(controls::shown_selected(std::move(button)));
    // Unselected buttons state that they are off. Assistive technology can then present them as
    // toggles that are not pressed, which it could not tell from a missing state.
    button.aria_toggled(kui::Toggled::off);
    return kui::into_any(std::move(button));
}

// The text is used twice, as tooltip and as content. The tooltip takes it first because the last
// use moves it away.
kui::Div header_text(std::string_view prefix, std::string_view item, std::string text) {
    auto header = kui::div();
    header.id(kui::SharedString(toolbar_id(prefix, item)))
        .tooltip(orsolt::ui::text_tooltip(kui::SharedString(text)));
    design::apply_type_spec(std::move(header), design::TypeRole::L2);
    header.child(kui::text(kui::SharedString(std::move(text))));
    return header;
}

// The track's name, followed by the cloud icon when the track came from the cloud.
kui::AnyElement track_header(std::string_view prefix, const FilesToolbarState& state,
                             kui::App& app) {
    auto header = header_text(prefix, "loaded-track-name", state.track_header);
    if (state.track_from_cloud) {
        header.flex().flex_row().items_center().gap(kui::rems(4.f / 14));
        header.child(orsolt::ui::Icon("icons/figma-cloud.svg")
                         .with_color(orsolt::ui::Theme::global(app)
                                         .colors.values[orsolt::ui::theme_entry::support]));
    }
    return kui::into_any(std::move(header));
}

// A labelled button of the toolbar in the form its caller asked for. The labelled form shows the
// command's key binding beside the label; a disabled button ignores clicks in either form.
struct ButtonMaker {
    // The prefix is a view and the application a reference, so a maker must not outlive the call
    // that created it.
    std::string_view prefix;
    ToolbarButtons form;
    kui::App& app;

    kui::AnyElement operator()(std::string_view item, std::string label, kui::SharedString icon,
                               controls::Press press,
                               controls::TextButtonExtras extras = {}) const {
        kui::SharedString id(toolbar_id(prefix, item));
        // The icon form takes nothing from the extras but the enabled flag, so key text given by a
        // caller appears only in the labelled form. The label is still passed on, since a bare
        // icon needs a name.
        if (form == ToolbarButtons::icons)
            return kui::into_any(controls::icon_button(std::move(id), icon, std::move(label),
                                                       extras.enabled, std::move(press), app));
        return kui::into_any(controls::text_button(std::move(id), std::move(label), icon,
                                                   std::move(press), app, std::move(extras)));
    }
};

}  // namespace

// For the prefix "expanded" and the item "cloud" this gives "expanded-toolbox-cloud". Items must
// be unique within a toolbar, and toolbars shown together need different prefixes.
std::string toolbar_id(std::string_view prefix, std::string_view item) {
    return fmt::format("{}-toolbox-{}", prefix, item);
}

FilesToolbarState files_toolbar_state(const kui::App& app) {
    FilesToolbarState state;
    if (const auto* cursor = app.try_global<CursorEntity>())
        state.axis = app.read(cursor->entity).axis;
    // An empty name stands for "no track" in everything below, so a loaded track whose name is
    // empty is treated the same way and cannot be edited or uploaded.
    std::string name;
    if (const auto* global = app.try_global<GlobalTrack>();
        global && global->track && global->track->track)
        name = global->track->track->name();
    state.edit_enabled = !name.empty();
    // This asks for less than the name lookup: the inner track may be absent. The cloud mark can
    // therefore be set while the name is still empty.
    if (const auto* global = app.try_global<GlobalTrack>(); global && global->track) {
        state.track_from_cloud = global->from_cloud;
        // All four conditions must hold. A named track with a local file can be uploaded once the
        // cloud is ready, while one that came from the cloud cannot, even if it has a file.
        state.upload_enabled = !name.empty() && global->track->source_path && !global->from_cloud &&
                               cloud_upload_ready(app);
    }
    state.track_header = name.empty() ? no_track_loaded_text : name;
    // A track named "Oval" gives "Edit track: Oval". Without a name the disabled button shows the
    // same text as the header.
    state.edit_label =
        name.empty() ? std::string(no_track_loaded_text) : fmt::format("Edit track: {}", name);
    state.workspace_name = Workspaces::active_name(app);
    return state;
}

std::vector<PanelSection> files_toolbar_sections(std::string_view prefix, ToolbarButtons buttons,
                                                 kui::Window&, kui::App& app) {
    const FilesToolbarState state = files_toolbar_state(app);
    const ButtonMaker button{.prefix = prefix, .form = buttons, .app = app};
    // The groups are addressed by position, and position is also their order on screen. Another
    // group needs a larger count here before its index is used.
    std::vector<PanelSection> groups(4);
    groups[0].title = "Tools";
    groups[0].children.push_back(
        button("cloud", "Orsolt Cloud", "icons/figma-cloud.svg", dispatch<ToggleOrsoltCloud>()));
    groups[0].children.push_back(
        button("math", "Scripts", "icons/figma-calculator.svg", dispatch<ManageMathChannels>()));
    groups[0].children.push_back(
        button("settings", "Settings", IconName::path(IconName::figma_settings),
               dispatch<actions::OpenSettings>(),
               {.keys = shortcut_keys(ShortcutId::GeneralSettings, ShortcutPlatform::other)}));
    groups[1].title = "X-axis";
    // Without a cursor entity the snapshot keeps its default axis, and that decides which button
    // is marked.
    for (const CursorModeButton& choice :
         cursor_mode_buttons(prefix, static_cast<std::uint8_t>(state.axis)))
        groups[1].children.push_back(axis_button(choice, app));
    groups[2].title = "Track";
    groups[2].action = track_header(prefix, state, app);
    // The lap is looked up at the press. Whatever track_editing_lap returns lives until the end of
    // that statement, so the raw pointer is good for the call but must not be kept from it.
    groups[2].children.push_back(button("edit-track", state.edit_label, "icons/figma-pencil.svg",
                                        [](kui::Window& w, kui::App& a) {
                                            (void)open_current_track_editor(
                                                w, a, track_editing_lap(a).get());
                                        },
                                        {.enabled = state.edit_enabled}));
    groups[2].children.push_back(button("load-track", "Load Track",
                                        "icons/figma-import-diagonal.svg",
                                        dispatch<root::LoadTrack>()));
    groups[2].children.push_back(button("upload-track", "Upload to cloud",
                                        "icons/figma-cloud-upload.svg", upload_current_track,
                                        {.enabled = state.upload_enabled}));
    groups[3].title = "Workspace";
    groups[3].action = kui::into_any(header_text(prefix, "workspace-name", state.workspace_name));
    // This button is made elsewhere and takes the form as a flag, true for icons, so it has to
    // follow the same choice as its neighbours.
    groups[3].children.push_back(
        workspace_manager_button(prefix, buttons == ToolbarButtons::icons, app));
    groups[3].children.push_back(button("export-workspace", "Export Workspace",
                                        "icons/figma-export-diagonal.svg",
                                        [](kui::Window& w, kui::App& a) {
                                            export_workspace(a, std::nullopt, report_in_window(w));
                                        }));
    groups[3].children.push_back(button(
        "import-workspace", "Import Workspace", "icons/figma-import-diagonal.svg",
        [](kui::Window& w, kui::App& a) { import_workspace_action(a, report_in_window(w)); }));
    return groups;
}

}  // namespace kelvanor::desk
