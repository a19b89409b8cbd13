#include "bridge/settings_navigation_state.hpp"

#include <memory>
#include <optional>

#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "kelvanor-desk/bridge/settings_navigation_area.hpp"
#include "kelvanor-desk/capture/windows_catalog.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "orsolt-ui/root/modal_state.hpp"
#include "orsolt-ui/root/root.hpp"
#include "ui-framework/fatal.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace sn = application::records::settings_navigation;
using orsolt::ui::ModalState;

// The Settings dialog as it was registered when it opened in the main window.
struct RegisteredSettings {
    std::weak_ptr<const SettingsView> view;
    // The window's token of the dialog.
    std::uint64_t kit_dialog = 0;
    // The dialog as the windows area names it, so that both areas speak of one Settings dialog;
    // a fresh identity of this opening without the window catalog.
    application::Uuid identity{};
};

struct SettingsNavigation {
    kui::WindowHandle window{};
    application::SharedLatestRevision latest;
    // As last reported for the main window.
    ModalState modal{};
    std::optional<RegisteredSettings> registered{};
    sn::View view{};
};

sn::Tab tab_of(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return sn::Tab::general;
        case SettingsTab::satellite_view:
            return sn::Tab::satellite_view;
        case SettingsTab::assistants:
            return sn::Tab::assistants;
        case SettingsTab::script_settings:
            return sn::Tab::script_settings;
        case SettingsTab::page:
            return sn::Tab::page;
    }
    return sn::Tab::general;
}

// What the Settings window shows of the navigation: its tab, the page it configures and whether
// it holds that page's controls.
struct PageShown {
    std::optional<sn::Tab> tab;
    std::optional<application::Uuid> page{};
    bool page_controls_prepared = false;
    friend bool operator==(const PageShown&, const PageShown&) = default;
};

PageShown page_shown(const SettingsView& view, kui::Window& window, kui::App& app) {
    PageShown shown{.tab = tab_of(settings_tab_of_page(view.page))};
    if (const auto page = shown_telemetry_page(view, window, app)) {
        shown.page = page->read(app).id;
        shown.page_controls_prepared =
            view.page_controls && view.page_controls->page.id() == page->id();
    }
    return shown;
}

void store(SettingsNavigation& navigation, const PageShown& shown) {
    navigation.view.tab = shown.tab;
    navigation.view.page = shown.page;
    navigation.view.page_controls_prepared = shown.page_controls_prepared;
}

// The change just stored takes the next revision, and the area is asked to be published.
void publish(SettingsNavigation& navigation, kui::App& app) {
    navigation.view.revision += 1;
    navigation.latest->raise_to(navigation.view.revision);
    request_area_publication(app, settings_navigation_area);
}

bool registered_on_top(const SettingsNavigation& navigation, const ModalState& modal) {
    return navigation.registered && modal.top_dialog_id == navigation.registered->kit_dialog;
}

// Any dialog but the registered Settings dialog alone, or a sheet over it, keeps the assistant
// from navigating.
bool blocked(const SettingsNavigation& navigation, const ModalState& modal) {
    return modal.sheet_open || (modal.dialog_count > 0 &&
                                !(modal.dialog_count == 1 && registered_on_top(navigation, modal)));
}

void forget_registration(SettingsNavigation& navigation) {
    navigation.registered.reset();
    store(navigation, {});
    navigation.view.dialog.reset();
}

// Every change of the main window's dialogs or sheet, as its kit root reports it. With no dialog
// left, or with one that is not the registered Settings dialog, that dialog has closed; under
// further dialogs it stays registered.
void observe_modal_state(kui::WindowHandle window, const ModalState& report, kui::App& app) {
    if (!app.has_global<SettingsNavigation>())
        return;
    auto& navigation = app.global_mut<SettingsNavigation>();
    if (window != navigation.window || report == navigation.modal)
        return;
    navigation.modal = report;
    if (report.dialog_count == 0 || (report.dialog_count == 1 && navigation.registered &&
                                     !registered_on_top(navigation, report)))
        forget_registration(navigation);
    navigation.view.blocked_by_other_modal = blocked(navigation, report);
    publish(navigation, app);
}

ModalState modal_state_of(kui::Window& window, kui::App& app) {
    const orsolt::ui::Root& root = orsolt::ui::Root::read(window, app);
    return {.top_dialog_id = root.top_dialog_id(),
            .dialog_count = root.dialog_count(),
            .sheet_open = root.sheet_open()};
}

void register_settings_dialog(const std::weak_ptr<const SettingsView>& opened,
                              kui::WindowHandle handle, kui::App& app) {
    if (!app.has_global<SettingsNavigation>())
        return;
    auto& navigation = app.global_mut<SettingsNavigation>();
    const auto view = opened.lock();
    kui::Window* window = app.find_window(handle);
    // Another window's dialog, or one that closed again in the same update, is not registered.
    if (!view || handle != navigation.window || window == nullptr || window->root().empty() ||
        settings_view_of(*window, app) != view)
        return;
    navigation.registered =
        RegisteredSettings{.view = opened,
                           .kit_dialog = view->kit_dialog,
                           .identity = top_dialog_identity(app, handle, view->kit_dialog)
                                           .value_or(application::Uuid::random_v4())};
    navigation.modal = modal_state_of(*window, app);
    navigation.view.dialog = navigation.registered->identity;
    store(navigation, page_shown(*view, *window, app));
    navigation.view.blocked_by_other_modal = blocked(navigation, navigation.modal);
    publish(navigation, app);
}

// Registered once the update that opened it is over, so that the window catalog knows the
// dialog by then.
void settings_dialog_opened(const SettingsViewRef& view, kui::Window& window, kui::App& app) {
    app.defer([opened = std::weak_ptr<const SettingsView>(view), handle = window.handle()](
                  kui::App& later) { register_settings_dialog(opened, handle, later); });
}

}  // namespace

void install_settings_navigation_state(kui::App& app, kui::WindowHandle main_window,
                                       application::SharedLatestRevision latest) {
    const auto identity = window_identity(app, main_window);
    if (!identity)
        kui::fatal("registered main window");
    app.set_global(SettingsNavigation{
        .window = main_window,
        .latest = latest ? std::move(latest) : std::make_shared<application::LatestRevision>()});
    app.global_mut<SettingsNavigation>().view.window = *identity;
    app.set_global(
        SettingsPageListener{.page_changed = note_settings_page, .opened = settings_dialog_opened});
    app.set_global(orsolt::ui::ModalStateObserver{
        std::make_shared<const orsolt::ui::ModalStateCallback>(observe_modal_state)});
    // Dialogs open already (none as the program starts) are taken as they stand.
    if (kui::Window* window = app.find_window(main_window);
        window && window->root().downcast<orsolt::ui::Root>())
        observe_modal_state(main_window, modal_state_of(*window, app), app);
    publish(app.global_mut<SettingsNavigation>(), app);
}

bool settings_navigation_installed(const kui::App& app) {
    return app.has_global<SettingsNavigation>();
}

sn::View settings_navigation_view(const kui::App& app) {
    return app.global<SettingsNavigation>().view;
}

void note_settings_page(const SettingsView& view, kui::Window& window, kui::App& app) {
    if (!app.has_global<SettingsNavigation>())
        return;
    auto& navigation = app.global_mut<SettingsNavigation>();
    if (!navigation.registered || navigation.registered->view.lock().get() != &view)
        return;
    const PageShown shown = page_shown(view, window, app);
    if (shown == PageShown{.tab = navigation.view.tab,
                           .page = navigation.view.page,
                           .page_controls_prepared = navigation.view.page_controls_prepared})
        return;
    store(navigation, shown);
    publish(navigation, app);
}

bool settings_dialog_is_sole_modal(kui::Window& window, kui::App& app) {
    const auto* navigation = app.try_global<SettingsNavigation>();
    if (navigation == nullptr || window.handle() != navigation->window || window.root().empty() ||
        !navigation->registered)
        return false;
    const ModalState now = modal_state_of(window, app);
    return !now.sheet_open && now.dialog_count == 1 && registered_on_top(*navigation, now) &&
           navigation->view.dialog == navigation->registered->identity;
}

}  // namespace kelvanor::desk
