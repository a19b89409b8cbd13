/*
 * Builds the application's menus, answers the actions of the application itself, and publishes the
 * menus as an app global together with the chord to show beside each item.
 * install_application_menu does the one-time work and ends with the first refresh.
 * refresh_application_menu rebuilds everything from the current keymap, and is also handed over in
 * ShortcutsRebound for use when shortcuts change. A marker global ties the two together: it stops
 * a second installation and keeps a refresh from publishing before the first.
 */
#include "kelvanor-desk/shell/application_menu.hpp"

#include "kelvanor-desk/components/application_actions.hpp"
#include "kelvanor-desk/components/settings_opener.hpp"
#include "kelvanor-desk/root/root_actions.hpp"
#include "kelvanor-desk/scripts_window/scripts_window.hpp"
#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"
#include "orsolt-ui/actions/kit_actions.hpp"
#include "ui-framework/key_binding.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

// Carries no data; its presence among the app's globals is the information.
struct ApplicationMenuInstalled {};

// The action is default-constructed, so only action types that need no arguments fit a menu item
// made here.
template <class A>
MenuItem item(std::string_view label, std::optional<MenuSystemRole> role = std::nullopt) {
    return MenuAction{
        .label = std::string(label), .action = std::make_shared<const A>(), .role = role};
}

// The chord the framework shows beside an item: a binding of the action that is active anywhere
// wins over one that needs a context; among equals the later one, as key dispatch chooses.
std::optional<std::string> shown_chord(const kui::Keymap& keymap, const kui::Action& action) {
    std::optional<std::string> anywhere;
    std::optional<std::string> in_context;
    for (const kui::KeyBinding& binding : keymap.bindings()) {
        if (!binding.action->equals(action))
            continue;
        // A binding counts as active anywhere only if it has neither a context nor a predicate.
        // Each match overwrites the one before in its group: with Ctrl+Q and then Alt+Q, both free
        // of context, Alt+Q is left.
        const bool has_context = binding.context || binding.predicate;
        (has_context ? in_context : anywhere) = binding.keystroke.unparse();
    }
    return anywhere ? anywhere : in_context;
}

// Runs the step in the window the action was dispatched in, the active one.
template <class A>
void on_window_action(kui::App& app, void (*step)(kui::Window&, kui::App&)) {
    // The step is a plain function pointer, copied into the handler, so it can be a function or a
    // lambda without captures.
    app.on_global_action<A>(
        [step](const A&, kui::Window& window, kui::App& cx) { step(window, cx); });
}

}  // namespace

// Covers only the application's own actions; those of the File and Edit menus come from other
// namespaces and are not registered here.
void actions::register_application_actions(kui::App& app) {
    kui::register_action<Quit>(app);
    kui::register_action<HideApp>(app);
    kui::register_action<HideOtherApps>(app);
    kui::register_action<ShowAllApps>(app);
    kui::register_action<MinimizeWindow>(app);
    kui::register_action<ZoomWindow>(app);
    kui::register_action<ToggleFullScreen>(app);
    kui::register_action<OpenSettings>(app);
}

// Returns a fresh set of menus at each call, without chords; refresh_application_menu adds those.
// Only the Edit items carry a system role.
std::vector<Menu> build_application_menu() {
    namespace input = orsolt::ui::input;
    using R = MenuSystemRole;
    return {
        Menu{"Kelvanor",
             {item<actions::OpenSettings>("Settings…"), MenuSeparator{}, MenuServices{},
              MenuSeparator{}, item<actions::HideApp>("Hide Kelvanor"),
              item<actions::HideOtherApps>("Hide Others"), item<actions::ShowAllApps>("Show All"),
              MenuSeparator{}, item<actions::Quit>("Quit Kelvanor")}},
        Menu{"File",
             {item<root::LoadTelemetry>("Open Data…"), item<root::LoadTrack>("Open Track…"),
              MenuSeparator{}, item<root::AddTelemetryPage>("New Page"),
              item<root::RemoveTelemetryPage>("Close Page")}},
        Menu{"Edit",
             {item<input::Undo>("Undo", R::undo), item<input::Redo>("Redo", R::redo),
              MenuSeparator{}, item<input::Cut>("Cut", R::cut), item<input::Copy>("Copy", R::copy),
              item<input::Paste>("Paste", R::paste),
              item<input::SelectAll>("Select All", R::select_all)}},
        Menu{"View", {item<actions::ToggleFullScreen>("Toggle Full Screen")}},
        Menu{"Window",
             {item<actions::MinimizeWindow>("Minimize"), item<actions::ZoomWindow>("Zoom")}},
    };
}

void install_application_menu(kui::App& app) {
    // A second call ends here, so the handlers below are not added twice.
    if (app.has_global<ApplicationMenuInstalled>())
        return;
    // Has to be set before the refresh at the end, which returns without doing anything while the
    // marker is absent.
    app.set_global(ApplicationMenuInstalled{});
    app.set_global(ShortcutsRebound{.refresh = refresh_application_menu});
    actions::register_application_actions(app);
    // Quitting is left to quit_after_scripts_window, so the scripts window has its part before the
    // application ends.
    app.on_global_action<actions::Quit>(
        [](const actions::Quit&, kui::Window&, kui::App& cx) { quit_after_scripts_window(cx); });
    // Hiding and showing applications has no meaning on this desktop; the actions are answered
    // so that their chords and menu items do nothing instead of reaching another handler.
    app.on_global_action<actions::HideApp>([](const auto&, kui::Window&, kui::App&) {});
    app.on_global_action<actions::HideOtherApps>([](const auto&, kui::Window&, kui::App&) {});
    app.on_global_action<actions::ShowAllApps>([](const auto&, kui::Window&, kui::App&) {});
    on_window_action<actions::MinimizeWindow>(app, [](kui::Window& w, kui::App&) { w.minimize(); });
    on_window_action<actions::ZoomWindow>(app, [](kui::Window& w, kui::App&) { w.zoom(); });
    on_window_action<actions::ToggleFullScreen>(
        app, [](kui::Window& w, kui::App&) { w.toggle_fullscreen(); });
    // open_settings already has the signature of a step and is passed as it is.
    on_window_action<actions::OpenSettings>(app, open_settings);
    // Publishes the first set, so the menus are there as soon as installation returns.
    refresh_application_menu(app);
}

void refresh_application_menu(kui::App& app) {
    // A rebinding that comes before the installation has no menus to update.
    if (!app.has_global<ApplicationMenuInstalled>())
        return;
    InstalledApplicationMenu installed{.menus = build_application_menu(), .shown_chords = {}};
    for (const Menu& menu : installed.menus) {
        std::vector<std::optional<std::string>> chords;
        for (const MenuItem& entry : menu.items) {
            const auto* action_item = std::get_if<MenuAction>(&entry);
            // Separators and the services entry get an empty chord instead of being skipped, so
            // chord i of a menu belongs to its item i. In File the separator is item 2, and New
            // Page still finds its chord at 3.
            chords.push_back(action_item ? shown_chord(app.keymap(), *action_item->action)
                                         : std::nullopt);
        }
        installed.shown_chords.push_back(std::move(chords));
    }
    // Published in one step after the loop, so the menus and their chords are replaced together.
    app.set_global(std::move(installed));
}

}  // namespace kelvanor::desk
