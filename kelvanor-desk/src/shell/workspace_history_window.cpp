#include "kelvanor-desk/shell/workspace_history_window.hpp"

#include "kelvanor-desk-model/state/workspace_history.hpp"
#include "kelvanor-desk/bridge/settings_navigation_area.hpp"
#include "kelvanor-desk/components/pointer_held.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/settings/settings_window.hpp"
#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/root/root.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

std::optional<HistoryPages> capture_pages(const kui::App& app, kui::WindowHandle main_window) {
    auto view = root::root_of_window(main_window, app);
    if (!view)
        return std::nullopt;
    root::LayoutRecord layout = view->read(app).record_layout(app);
    HistoryPages pages{.pages = {}, .active = layout.active};
    pages.pages.reserve(layout.pages.size());
    for (auto& page : layout.pages)
        pages.pages.push_back(std::make_shared<const application::Json>(std::move(page)));
    return pages;
}

void restore_pages(const HistoryPages& pages, kui::Window& window, kui::App& app) {
    auto view = root::root_of_window(window, app);
    if (!view)
        return;
    root::LayoutRecord layout{.pages = {}, .active = pages.active};
    layout.pages.reserve(pages.pages.size());
    for (const HistoryPage& page : pages.pages)
        layout.pages.push_back(*page);
    app.update(*view, [&](root::Root& root_view, kui::Context<root::Root>& cx) {
        root_view.apply_recorded_layout(layout, window, cx);
    });
}

void hide_menu(const kui::Entity<orsolt::ui::FallbackMenuOverlay>& menu, kui::App& app) {
    app.update(menu, [](orsolt::ui::FallbackMenuOverlay& overlay,
                        kui::Context<orsolt::ui::FallbackMenuOverlay>& cx) { overlay.hide(cx); });
}

// With the keyboard on the pages a step is taken, and an in-window menu open over them closes
// first. The Settings dialog alone over the window closes too, and the step is taken: the undo
// keys pressed in it take back the edit just made there, and its Page controls would otherwise
// keep editing pages the step replaces. Otherwise a step waits while a dialog, a sheet or a menu
// is open over the window: what it shows could no longer belong to the pages.
bool takes_step(kui::Window& window, kui::App& app) {
    const auto& kit_root = orsolt::ui::Root::read(window, app);
    const kui::Entity<orsolt::ui::FallbackMenuOverlay>& menu = kit_root.fallback_menu_overlay();
    const bool menu_open = menu.read(app).menu().has_value();
    const auto view = root::root_of_window(window, app);
    const bool on_pages = view && view->read(app).page_has_focus(window, app);
    if (on_pages || settings_dialog_is_sole_modal(window, app)) {
        if (menu_open)
            hide_menu(menu, app);
        if (!on_pages)
            close_settings_window(window, app);
        return true;
    }
    return kit_root.dialog_count() == 0 && !kit_root.sheet_open() && !menu_open;
}

// The step waits for the end of the update the action came in: it replaces the pages and the
// settings, which that update may still hold.
template <class A>
void step_on(kui::App& app, HistoryDirection direction) {
    app.on_global_action<A>([direction](const A&, kui::Window& window, kui::App& a) {
        a.defer([direction, from = window.handle()](kui::App& later) {
            History::step(later, direction, from);
        });
    });
}

}  // namespace

void register_history_steps(kui::App& app) {
    step_on<orsolt::ui::input::Undo>(app, HistoryDirection::backward);
    step_on<orsolt::ui::input::Redo>(app, HistoryDirection::forward);
}

void attach_workspace_history(kui::App& app, kui::WindowHandle main_window) {
    History::install(
        app, HistoryWindow{
                 .main_window = main_window,
                 .capture_pages =
                     [main_window](const kui::App& a) { return capture_pages(a, main_window); },
                 .restore_pages = restore_pages,
                 .takes_step = takes_step,
             });
    if (const auto* held = app.try_global<PointerHeldEntity>())
        app.observe(held->entity,
                    [](const kui::Entity<PointerHeld>& flag, kui::App& a) {
                        History::set_pointer_down(a, flag.read(a).held);
                    })
            .detach();
}

}  // namespace kelvanor::desk
