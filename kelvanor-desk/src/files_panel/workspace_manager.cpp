/*
 * Builds the dialog that lists the workspaces, the toolbar button that opens it, and the smaller
 * dialogs for naming and deleting. The list keeps no data of its own: a draw reads the sorted
 * entries from Workspaces, and a change to the observed workspaces entity triggers the next draw.
 * Row buttons call Workspaces directly or first open a name or confirmation dialog. Creating and
 * renaming share one dialog, whose optional entry decides which of the two happens on confirm.
 */
#include "kelvanor-desk/files_panel/workspace_manager.hpp"

#include <fmt/format.h>

#include "files_panel/panel_controls.hpp"
#include "kelvanor-desk-model/state/workspace_exchange.hpp"
#include "kelvanor-desk-model/state/workspace_names.hpp"
#include "kelvanor-desk-model/state/workspaces.hpp"
#include "kelvanor-desk/dialogs/confirmation_dialog.hpp"
#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/root/error_notification.hpp"
#include "kelvanor-desk/root/workspace_report.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace controls = files_panel_controls;
namespace design = orsolt::ui::design;

// Sizes in rem written as a length over 14, the divisor the row gaps use too: 480 / 14 is about
// 34.29 rem and 440 / 14 about 31.43 rem.
constexpr float manager_width_rem = 480.0F / 14.0F;
constexpr float manager_height_rem = 440.0F / 14.0F;
constexpr float name_dialog_width_rem = 25.714F;

// The position keeps ids apart between rows, and the element name keeps them apart within a row:
// the third row gets "workspace-2" and "rename-workspace-2". The ids follow the place in the
// sorted list, not the workspace.
kui::SharedString row_id(std::string_view element, std::size_t position) {
    return kui::SharedString(fmt::format("{}-{}", element, position));
}

void report_in(kui::Window& window, kui::App& app, const std::string& text) {
    root::show_error_notification(window, app, text);
}

// The dialog's body: redrawn whenever the list changes.
struct WorkspaceManager {
    // Holds no fields, so a notify is all it takes to bring the dialog up to date: the rows are
    // read from the app again on each draw.
    kui::AnyElement render(kui::Window& window, kui::Context<WorkspaceManager>& cx) {
        return render_workspace_manager(window, cx.app());
    }
};

// The observer is attached only if the workspaces global exists at this moment. It is detached so
// that it lives on without a subscription handle being kept here.
kui::Entity<WorkspaceManager> new_manager(kui::App& app) {
    return app.new_entity<WorkspaceManager>([&](kui::Context<WorkspaceManager>& cx) {
        if (const auto* global = app.try_global<WorkspacesEntity>())
            cx.observe(global->entity, [](WorkspaceManager&, const auto&,
                                          kui::Context<WorkspaceManager>& mcx) {
                  mcx.notify();
              }).detach();
        return WorkspaceManager{};
    });
}

// The entry refers into a list that render_workspace_manager drops when it returns, while clicks
// arrive later. The handlers therefore capture copies, either of the id alone or of the whole
// entry where the dialog also needs the name.
kui::AnyElement render_row(std::size_t position, const WorkspaceEntry& entry, bool open,
                           kui::App& app) {
    auto row = kui::div();
    row.id(row_id("workspace", position)).flex().flex_row().items_center().gap(kui::rems(4.F / 14));
    if (open)
        row.bg(design::design_color("selected"));
    else
        row.hover([](kui::StyleRefinement style) {
            return std::move(style).bg(design::design_color("hover"));
        });
    // Only the name carries the handler that opens the workspace; the row around it has just the
    // hover or selected background. The name is also exposed as a button to accessibility tools,
    // since it is a plain div.
    auto name = kui::div();
    name.id(row_id("open-workspace", position))
        .flex_grow()
        .cursor_pointer()
        .role(kui::AccessRole::button)
        .aria_label(kui::SharedString(entry.name))
        .on_click([id = entry.id, open](const kui::ClickEvent&, kui::Window&, kui::App& a) {
            // The manager stays open and shows the opened row as the open one.
            if (!open)
                Workspaces::open(a, id);
        })
        .child(kui::text(kui::SharedString(entry.name)));
    row.child(std::move(name));
    row.child(controls::icon_button(
        row_id("rename-workspace", position), "icons/figma-pencil.svg", "Rename", true,
        [entry](kui::Window& w, kui::App& a) { open_workspace_name_dialog(entry, w, a); }, app));
    row.child(controls::icon_button(
        row_id("duplicate-workspace", position), IconName::path(IconName::copy), "Duplicate", true,
        [id = entry.id](kui::Window&, kui::App& a) { Workspaces::duplicate(a, id); }, app));
    row.child(controls::icon_button(
        row_id("export-workspace", position), "icons/figma-export-diagonal.svg", "Export", true,
        [id = entry.id](kui::Window& w, kui::App& a) {
            export_workspace(a, id, root::workspace_report_in(w.handle()));
        },
        app));
    // The open workspace's row passes false here and swaps the label for the reason, so the user
    // learns why deletion is refused.
    row.child(controls::icon_button(
        row_id("delete-workspace", position), "icons/figma-trash.svg",
        open ? "The open workspace can't be deleted" : "Delete", !open,
        [entry](kui::Window& w, kui::App& a) { confirm_delete_workspace(entry, w, a); }, app));
    return kui::into_any(std::move(row));
}

}  // namespace

kui::AnyElement render_workspace_manager(kui::Window&, kui::App& app) {
    // Entries and the active id come from one call, so the highlighted row and the list belong to
    // the same reading.
    const auto [entries, active] = Workspaces::sorted_entries(app);
    auto list = kui::div();
    list.id("workspace-manager").flex().flex_col().gap(kui::rems(2.F / 14)).p(kui::rems(8.F / 14));
    for (std::size_t position = 0; position < entries.size(); ++position)
        list.child(render_row(position, entries[position], entries[position].id == active, app));
    // Added after the loop, so New is offered even when the list is empty. The nullopt selects the
    // create mode of the name dialog.
    list.child(controls::text_button(
        "new-workspace", "New", IconName::path(IconName::figma_plus),
        [](kui::Window& w, kui::App& a) { open_workspace_name_dialog(std::nullopt, w, a); }, app));
    return kui::into_any(std::move(list));
}

kui::AnyElement workspace_manager_button(std::string_view prefix, bool icon_only, kui::App& app) {
    constexpr const char* icon = "icons/layout-dashboard.svg";
    // The prefix lets the button appear in several places without sharing an id: a prefix of
    // "main" gives "main-toolbox-workspaces".
    kui::SharedString id(fmt::format("{}-toolbox-workspaces", prefix));
    controls::Press open = [](kui::Window& w, kui::App& a) { open_workspaces_dialog(w, a); };
    return kui::into_any(
        icon_only ? controls::icon_button(std::move(id), icon, std::string(workspace_manager_title),
                                          true, std::move(open), app)
                  : controls::text_button(std::move(id), std::string(workspace_manager_title), icon,
                                          std::move(open), app));
}

void open_workspaces_dialog(kui::Window& window, kui::App& app) {
    // The manager entity is made once, when the dialog opens, and the closure keeps it. A form
    // built again shows the same entity instead of adding another observer.
    open_form_dialog(
        [manager = new_manager(app)](kui::Window&, kui::App&) {
            DialogForm form;
            form.title = std::string(workspace_manager_title);
            form.width = kui::rems(manager_width_rem);
            form.height = kui::rems(manager_height_rem);
            form.clip_overflow = true;
            form.children.push_back(kui::into_any(manager));
            return form;
        },
        window, app);
}

// Returns the message to show the user, or nullopt when the name was accepted. With an entry in
// mode, the raw text goes to Workspaces::rename and its answer is passed on unchanged; the checks
// below apply to creation only.
std::optional<std::string> submit_workspace_name(const WorkspaceNameMode& mode,
                                                 std::string_view text, kui::App& app) {
    if (mode)
        return Workspaces::rename(app, mode->id, text);
    const auto name = normalize_workspace_name(text);
    if (!name)
        return std::string(name_missing_text);
    // Availability is tested on the normalized name, the same string that create receives. Testing
    // the raw text could let through a name that only collides once normalized.
    if (!Workspaces::is_name_available(app, *name))
        return std::string(name_taken_text);
    Workspaces::create(app, *name);
    return std::nullopt;
}

void open_workspace_name_dialog(WorkspaceNameMode mode, kui::Window& window, kui::App& app) {
    // The input state is created outside the form builder and captured by it, so what the user has
    // typed survives the form being built again.
    auto input =
        app.new_entity<orsolt::ui::InputState>([&](kui::Context<orsolt::ui::InputState>& cx) {
            return orsolt::ui::InputState::make(window, cx).placeholder("Name");
        });
    // Renaming starts from the current name, creating from an empty field that shows the
    // placeholder.
    app.update(input, [&](orsolt::ui::InputState& state, auto& cx) {
        state.set_value(mode ? mode->name : std::string(), window, cx);
    });
    open_form_dialog(
        [mode, input](kui::Window&, kui::App&) {
            DialogForm form;
            form.title = mode ? "Rename Workspace" : "New Workspace";
            form.width = kui::rems(name_dialog_width_rem);
            form.confirm_id = "confirm-workspace-name";
            form.cancel_id = "cancel-workspace-name";
            form.buttons.confirm_label = mode ? "Rename" : "Create";
            form.buttons.cancel_label = "Cancel";
            form.plain_footer = true;
            form.children.push_back(kui::into_any(orsolt::ui::Input(input)));
            form.on_confirm([mode, input](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                auto message = submit_workspace_name(mode, input.read(a).text(), a);
                if (message)
                    report_in(w, a, *message);  // the dialog stays open with the text as typed
                else
                    a.refresh_windows();  // the toolbar shows the open workspace's name
                // True lets the dialog close, so it closes exactly when submit_workspace_name gave
                // no message.
                return !message;
            });
            return form;
        },
        window, app);
    // Opening the dialog takes the focus to its panel: the field takes it from there, so the
    // name is typed at once and the focus goes back where it was when the dialog closes.
    input.read(app).focus_handle.focus(window);
}

void confirm_delete_workspace(const WorkspaceEntry& entry, kui::Window& window, kui::App& app) {
    // The question is formatted now with the entry's name, and the handler keeps just the id, so
    // the entry need not outlive this call. fmt::runtime turns off the compile-time check of the
    // format string, so a pattern that doesn't fit its one argument throws when the dialog is
    // opened.
    open_confirmation(
        {.title = "Delete Workspace?",
         .question = fmt::format(fmt::runtime(delete_workspace_question), entry.name),
         .confirm_label = "Delete",
         .on_confirm = [id = entry.id](kui::Window&, kui::App& a) { Workspaces::remove(a, id); }},
        window, app);
}

}  // namespace kelvanor::desk
