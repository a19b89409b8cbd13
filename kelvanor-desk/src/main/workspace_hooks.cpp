/*
 * Connects workspace saving and restoring to the files panel and the main window through a set of
 * callbacks stored as an app global. The panel callbacks list, load and close outings; the
 * installer adds those for the layout and for missing files. Layouts travel as JSON with a page
 * list and the index of the active page. The callbacks hold the root view weakly, so they do not
 * keep it alive and must cope with its absence.
 */
#include "kelvanor-desk/main/workspace_hooks.hpp"

#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/load_file.hpp"
#include "kelvanor-desk/root/error_notification.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/state/workspace_document.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

std::optional<kui::WeakEntity<root::Root>> root_view(kui::App& app, kui::WindowHandle window) {
    std::optional<kui::WeakEntity<root::Root>> found;
    (void)app.update_window(window, [&](kui::Window& w, kui::App& a) {
        if (auto root = root::root_of_window(w, a))
            found = root->downgrade();
    });  // a window that has gone has no layout
    return found;
}

Json layout_json(const root::LayoutRecord& layout) {
    return Json{{"pages", layout.pages}, {"active_page", layout.active}};
}

// Nothing is returned without a non-empty page array. A missing, negative or fractional active
// page falls back to 0, and one too large is clamped: 7 with three pages gives 2.
std::optional<root::LayoutRecord> layout_of(const Json& layout) {
    if (!layout.is_object() || !layout.contains("pages") || !layout["pages"].is_array() ||
        layout["pages"].empty())
        return std::nullopt;
    root::LayoutRecord record{.pages = layout["pages"].get<std::vector<Json>>(), .active = 0};
    if (layout.contains("active_page") && layout["active_page"].is_number_unsigned())
        record.active = std::min<std::size_t>(layout["active_page"].get<std::size_t>(),
                                              record.pages.size() - 1);
    return record;
}

}  // namespace

WorkspaceHooks files_panel_workspace_hooks() {
    return WorkspaceHooks{
        .loaded_outings =
            [](const kui::App& a) {
                auto panel = files_panel(a);
                return panel ? panel->read(a).outings : std::vector<kui::Entity<LoadedOuting>>{};
            },
        .load_outing =
            [](kui::App& a, const std::filesystem::path& path, OutingArrival arrived) {
                // The callback keeps a reference to the app, which must therefore outlive the
                // load.
                load_telemetry_file(a, path, [&a, arrived](LoadFileResult result) {
                    arrived(a, std::move(result));
                });
            },
        .close_outings =
            [](kui::App& a) {
                auto panel = files_panel(a);
                if (!panel)
                    return;
                // A copy, so that closing outings cannot change the list being walked.
                const auto outings = panel->read(a).outings;
                a.update(*panel, [&](FilesPanel& files, kui::Context<FilesPanel>& cx) {
                    for (const auto& outing : outings)
                        close_outing(files, cx, outing.id());
                });
            },
    };
}

void install_workspace_hooks(kui::App& app, kui::WindowHandle main_window) {
    // Looked up once, so the window must already hold its root view; otherwise capturing yields
    // null and restoring does nothing from then on.
    const auto root = root_view(app, main_window);
    WorkspaceHooks hooks = files_panel_workspace_hooks();
    // The null given for a missing view is not an object, so restoring it later is a no-op.
    hooks.capture_layout = [root](const kui::App& a) {
        auto view = root ? root->upgrade() : std::nullopt;
        return view ? layout_json(view->read(a).record_layout(a)) : Json(nullptr);
    };
    hooks.restore_layout = [root, main_window](kui::App& a, const Json& layout) {
        auto view = root ? root->upgrade() : std::nullopt;
        auto record = layout_of(layout);
        // Both are checked before the window is touched, so an unusable record leaves the current
        // layout as it is.
        if (!view || !record)
            return;
        (void)a.update_window(main_window, [&](kui::Window& window, kui::App& app) {
            app.update(*view, [&](root::Root& r, kui::Context<root::Root>& cx) {
                r.replace_layout(std::move(*record), window, cx);
            });
        });  // a window that has gone keeps no layout
    };
    hooks.report_missing = [main_window](kui::App& a, const std::vector<std::string>& files) {
        std::string text = "These outings of the workspace were not found and were skipped:";
        for (const auto& file : files)
            text += "\n" + file;
        root::show_error_notification(main_window, a, std::move(text));
    };
    // Comes last because the hooks are moved away here; a callback set afterwards would not reach
    // the global.
    app.set_global(std::move(hooks));
}

}  // namespace kelvanor::desk
