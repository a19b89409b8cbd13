#include "kelvanor-desk/shell/main_window_neighbours.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/files_panel_link.hpp"
#include "kelvanor-desk/page/page_export.hpp"
#include "kelvanor-desk/page/page_saved_form.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/structural/published_page.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/error_notification.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "telemetry-lib/telemetry_files/internal_failure.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

using PageRecord = application::Record<PersistedTelemetryPage>;

kui::Entity<TelemetryPage> page_of(const kui::AnyView& view) {
    auto page = view.downcast<TelemetryPage>();
    if (!page) {
        telemetry::fail_invariant("a root view page is not a telemetry page");
    }
    return *page;
}

// A record that does not read becomes an empty page of the same name, so one damaged page never
// takes the others with it.
PersistedTelemetryPage page_from_record(const root::Json& record) {
    auto page = application::read_value<PageRecord>(root::Json(record));
    if (page) {
        return std::move(*page);
    }
    telemetry::module_logger("kelvanor_desk::root")
        ->error("A saved page does not read and starts empty: {}", page.error());
    // The damaged record may not even be an object, nor its name a string.
    PersistedTelemetryPage empty;
    empty.name = "Page";
    if (const auto name = record.find("name"); name != record.end() && name->is_string())
        empty.name = name->get<std::string>();
    return empty;
}

// The page's entry in its window's root view reads the page again. The user's edits of the page
// are changes of the workspace: saved a second later, steps of its history, and walked again for
// the library scripts they use once the edits settle. Singling out another plot or widget is
// published with the page (a new workspace revision, walked again as every one is) but is neither
// saved nor a step of the history.
void page_changed(kui::EntityId page, const PageChanged& change, kui::WindowHandle window,
                  kui::App& app) {
    // A page its window no longer lists changes nothing.
    if (const auto root = root::root_of_window(window, app)) {
        const bool listed = app.update(*root, [&](root::Root& view, kui::Context<root::Root>& cx) {
            return view.on_page_changed(page, change.target_changed, cx);
        });
        if (!listed)
            return;
    }
    if (change.target_changed)
        return;
    record_workspace_change(app);
    restart_script_usage_walk(app);
}

}  // namespace

root::PageLink telemetry_page_link() {
    const auto forms = std::make_shared<SavedPageForms>();
    return {
        .build =
            [](const root::Json& record, kui::Window& window, kui::App& app) {
                auto page = TelemetryPage::from_persisted(page_from_record(record), app);
                app.subscribe<PageChanged>(
                       page,
                       [handle = window.handle()](const kui::Entity<TelemetryPage>& changed,
                                                  const PageChanged& change, kui::App& a) {
                           page_changed(changed.id(), change, handle, a);
                       })
                    .detach();
                return kui::to_any_view(page);
            },
        .record = [forms](
                      const kui::AnyView& view,
                      const kui::App& app) { return forms->form_of(page_of(view), app)->whole(); },
        .shared_record = [forms](
                             const kui::AnyView& view,
                             const kui::App& app) { return forms->form_of(page_of(view), app); },
        .name = [](const kui::AnyView& view,
                   const kui::App& app) { return page_of(view).read(app).name; },
        .rename =
            [](const kui::AnyView& view, std::string name, kui::App& app) {
                app.update(page_of(view),
                           [&](TelemetryPage& page, kui::Context<TelemetryPage>& cx) {
                               // A rename the user is typing wins over one from elsewhere.
                               if (page.renaming)
                                   return;
                               page.renaming = true;
                               page.commit_rename(std::move(name), cx);
                               page.renaming = false;
                           });
            },
        .apply =
            [](const kui::AnyView& view, const root::Json& record, kui::App& app) {
                app.update(page_of(view),
                           [&](TelemetryPage& page, kui::Context<TelemetryPage>& cx) {
                               page.apply_recorded_page(page_from_record(record), cx);
                           });
            },
        .tab_label =
            [](const kui::AnyView& view, root::TabLook look, root::RenameCommit commit,
               kui::Window& window, kui::App& app) {
                return app.update(
                    page_of(view), [&](TelemetryPage& page, kui::Context<TelemetryPage>& cx) {
                        page.rename_commit = std::move(commit);
                        return page.render_tab(look.active, look.highlighted, window, cx);
                    });
            },
        .empty_page =
            [](std::string name) {
                PersistedTelemetryPage page;
                page.name = std::move(name);
                return application::write_value<PageRecord>(page);
            },
        .basic_telemetry_page =
            [] { return application::write_value<PageRecord>(basic_telemetry_page_record()); },
        // The page as the assistant side reads it: its rows and widgets as layout items.
        .summary =
            [](const kui::AnyView& view, const kui::App& app) {
                return structural::published_page_record(page_of(view).read(app), app);
            },
        .configure =
            [](const kui::AnyView& view,
               const application::records::workspace::PageSettingsPatch& patch, kui::App& app) {
                bool changed = false;
                app.update(page_of(view),
                           [&](TelemetryPage& page, kui::Context<TelemetryPage>& cx) {
                               changed = page.apply_commanded_settings(patch, cx).value_or(false);
                           });
                return changed;
            },
        .export_page =
            [](const kui::AnyView& view, kui::Window&, kui::App& app) {
                const kui::Entity<TelemetryPage> page = page_of(view);
                FileDialogRequest request =
                    page_export_dialog(suggested_page_file_name(page.read(app)));
                if (app.has_global<LastUsedFolders>())
                    request.start_folder = LastUsedFolders::get(app, LastUsedFolderKind::Layout);
                choose_files(
                    request,
                    [weak = page.downgrade(), &app](std::vector<std::filesystem::path> chosen) {
                        if (!chosen.empty())
                            export_page_to(weak, chosen.front(), app);
                    },
                    app);
            },
        .focus_handle = [](const kui::AnyView& view, const kui::App& app)
            -> std::optional<kui::FocusHandle> { return page_of(view).read(app).focus_handle; },
        .stop_trace_loads = [](const kui::AnyView& view,
                               kui::App& app) { page_of(view).read(app).stop_trace_loads(app); },
    };
}

root::RootNeighbours main_window_neighbours(kui::App& app) {
    root::FilesPanelLink files = files_panel_link(create_files_panel(app));
    root::LayoutRecord initial{
        .pages = {application::write_value<PageRecord>(basic_telemetry_page_record())},
        .active = 0};
    return {.files_panel = std::move(files),
            .pages = telemetry_page_link(),
            .initial_layout = std::move(initial)};
}

}  // namespace kelvanor::desk
