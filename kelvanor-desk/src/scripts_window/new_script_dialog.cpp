/*
 * Shows the dialog that creates a library script from a starter template, with one starter for
 * each library tab. open_new_script_dialog picks the starter and makes the name field. The Create
 * button and the form's confirm action both go through confirm_new_script, which refuses a blank
 * name and otherwise starts create_script. The write runs in the background; when it succeeds, the
 * registry is rescanned, the script is shown and a success notification follows. The dialog does
 * not wait for the write, so a write error appears as a notification and not in the form.
 */
#include "kelvanor-desk/scripts_window/new_script_dialog.hpp"

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/root/error_notification.hpp"
#include "kelvanor-desk/scripts_window/script_library_writes.hpp"
#include "kelvanor-desk/scripts_window/script_templates.hpp"
#include "kelvanor-desk/scripts_window/scripts_window.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/task.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;

// The starters have static storage. script_starter returns references to them and the dialog's
// callbacks keep such references, so a starter must not become a local or temporary object.
constexpr ScriptStarter math_starter{
    .title = "New Math Channel",
    .subtitle = "Create a math channel from a starter template, then edit it here.",
    .suggested_file_name = "math-channel.luau",
    .hint = "Use a path such as speed/kmh.luau to save in a subfolder.",
    .script_template = math_channel_template};
constexpr ScriptStarter event_starter{
    .title = "New Event Script",
    .subtitle = "Create a script from a starter template, then edit it here.",
    .suggested_file_name = "event-detector.luau",
    .hint = "Use a path such as braking/release.luau to save in a subfolder.",
    .script_template = event_script_template};
constexpr ScriptStarter aggregation_starter{
    .title = "New Aggregation",
    .subtitle =
        "Create an aggregation script from a starter template. It appears wherever "
        "widgets choose an aggregation.",
    .suggested_file_name = "aggregations/time-above.luau",
    .hint = "Number inputs and extra channel inputs are set where the aggregation is chosen.",
    .script_template = aggregation_template};
constexpr ScriptStarter module_starter{
    .title = "New Module",
    .subtitle = "Create a module of shared functions that scripts load with require.",
    .suggested_file_name = "lib/helpers.luau",
    .hint = "Files in lib/ are always modules, required as @lib/name.",
    .script_template = module_template};

// Strips spaces, tabs and line breaks from both ends and keeps those inside. For " a.luau\n" first
// is 1 and last is 6, so 6 characters are kept.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text that is blank throughout ends here, because substr with npos as its start would throw.
    // The caller reads the empty result as a missing name.
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Creates the script in the background; the outcome arrives as a notification in the window.
void create_script(std::string name, std::string text, kui::WindowHandle handle, kui::App& app) {
    const std::filesystem::path root =
        app.global<MathChannelRegistryEntity>().entity.read(app).root;
    app.foreground()
        .spawn([root, name = std::move(name), text = std::move(text), handle,
                &app]() -> kui::Task<void> {
            // The write gets its own copies of the root, name and text, so it shares no data with
            // the waiting task.
            auto creating = app.background().spawn(
                [root, name, text] { return create_library_script_text(root, name, text); });
            auto created = co_await creating;
            if (!created) {
                root::show_error_notification(handle, app, created.error());
                co_return;
            }
            // The path and text shown come from the result of the write, not from what was typed.
            // The rescan is requested first, before the scripts window is told to show the new
            // script.
            MathChannelRegistry::rescan(app);
            show_script_in_scripts_window(created->path, *created->text, app);
            root::show_success_notification(handle, app, "Created " + created->path);
        })
        .detach();
}

// False keeps the dialog open.
bool confirm_new_script(const kui::Entity<kit::InputState>& input, const ScriptStarter& starter,
                        kui::Window& window, kui::App& app) {
    const std::string name = trimmed(app.read(input).text());
    if (name.empty()) {
        root::show_error_notification(window, app, "Enter a file name.");
        return false;
    }
    // The template is copied into a string that the background write can own. Returning true means
    // that the name was accepted and the write was started, not that the file exists.
    create_script(name, std::string(starter.script_template), window.handle(), app);
    return true;
}

kui::Div small_muted(std::string_view text) {
    auto line = kui::div();
    design::apply_type_spec(std::move(line), design::TypeRole::T2);
    line.text_color(design::design_color("muted"))
        .child(kui::text(kui::SharedString(std::string(text))));
    return line;
}

}  // namespace

const ScriptStarter& script_starter(LibraryTab tab) {
    // There is no default case, so compilers that warn about unhandled enumerators point here when
    // a tab is added. The return after the switch covers a value outside the listed cases.
    switch (tab) {
        case LibraryTab::MathChannels:
            return math_starter;
        case LibraryTab::EventScripts:
            return event_starter;
        case LibraryTab::Aggregations:
            return aggregation_starter;
        case LibraryTab::Modules:
            return module_starter;
    }
    return math_starter;
}

void open_new_script_dialog(LibraryTab tab, kui::Window& window, kui::App& app) {
    const ScriptStarter& starter = script_starter(tab);
    // The field's state is made once, outside the form builder, and captured by it. If the builder
    // runs again, it shows the same input with whatever has been typed so far.
    auto input = app.new_entity<kit::InputState>([&](kui::Context<kit::InputState>& cx) {
        return kit::InputState::make(window, cx)
            .default_value(std::string(starter.suggested_file_name));
    });
    open_form_dialog(
        [input, &starter](kui::Window& w, kui::App& a) {
            DialogForm form;
            form.title = std::string(starter.title);
            auto body = kui::div();
            body.flex().flex_col().gap(kui::rems(0.571F));
            body.child(small_muted(starter.subtitle));
            body.child(kui::text("File name"));
            body.child(kit::Input(input).render(w, a));
            body.child(small_muted(starter.hint));
            form.children.push_back(kui::into_any(std::move(body)));
            // This is the id of the Create button below; change the two together.
            form.confirm_id = "create-new-script";
            form.footer.push_back(
                DialogButton{.id = "cancel-new-script",
                             .label = "Cancel",
                             .on_click = [](const kui::ClickEvent&, kui::Window& win,
                                            kui::App& app2) { kit::close_top_dialog(win, app2); }});
            form.footer.push_back(
                DialogButton{.id = "create-new-script",
                             .label = "Create",
                             .style = ButtonKind::primary,
                             .on_click = [input, &starter](const kui::ClickEvent&, kui::Window& win,
                                                           kui::App& app2) {
                                 // A click handler returns nothing, so this one closes the dialog
                                 // itself, and only for an accepted name.
                                 if (confirm_new_script(input, starter, win, app2))
                                     kit::close_top_dialog(win, app2);
                             }});
            // Here the answer is returned and the dialog is left to act on it, so this handler
            // must not close it as well.
            form.on_confirm(
                [input, &starter](const kui::ClickEvent&, kui::Window& win, kui::App& app2) {
                    return confirm_new_script(input, starter, win, app2);
                });
            return form;
        },
        window, app);
}

}  // namespace kelvanor::desk
