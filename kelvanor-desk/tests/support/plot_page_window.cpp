/*
 * Sets up an app and a window in which one telemetry page can be drawn and tested without the
 * whole program. The plot state is installed first, because selecting laps and opening the window
 * use its globals. Laps are then put into an outing and selected, and a small host view shows the
 * page and answers the script reload lane for it. Since traces are computed in the background, a
 * test draws until they settle before it looks at the result.
 */
#include "support/plot_page_window.hpp"

#include <thread>

#include "kelvanor-desk-model/assets/desktop_asset_source.hpp"
#include "kelvanor-desk-model/lap_data/change_origin.hpp"
#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/page_tokens.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/page/page_gate.hpp"
#include "kelvanor-desk/page/page_saved_form.hpp"
#include "kelvanor-desk/page/script_reload/script_reloads.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/root/root.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/window_options.hpp"

namespace kelvanor::desk::testing {

namespace {

// Stands in for the root view around a single page. It owns the page's token, so the registration
// lasts as long as the host.
struct PlotPageHost {
    kui::Entity<TelemetryPage> page;
    // The host lists its page as the root view does, so its widgets are found by identity.
    PageToken token;
    // Left padding in pixels, which moves the page away from the window's left edge.
    float left_px = 0;
    kui::AnyElement render(kui::Window& window, kui::Context<PlotPageHost>& cx) {
        // The host shows its page as the root view does, so the page's traces refresh.
        (void)page_gate_set_active(page.id());
        auto view = kui::div();
        auto placed = kui::div();
        placed.relative_position().size_full().child(page);
        view.relative_position()
            .size_full()
            .flex()
            .flex_row()
            .pl(kui::px(left_px))
            .child(std::move(placed));
        // Added after the page, so the root's layers follow it in the view.
        orsolt::ui::Root::append_layers(view, window, cx.app());
        return kui::into_any(std::move(view));
    }
};

// Tells whether a trace is still being computed or waits for another try. A pending retry counts
// as loading, or the wait would end between two attempts. Rows whose view is no telemetry plot are
// skipped.
bool any_trace_loading(const TelemetryPage& page, const kui::App& app) {
    for (const auto& row : page.rows) {
        auto plot = row.plot.view.downcast<TelemetryPlot>();
        if (!plot)
            continue;
        for (const auto& axis : plot->read(app).axes())
            for (const auto& trace : axis.traces)
                if (trace.loading() || trace.retry_pending())
                    return true;
    }
    return false;
}

}  // namespace

// Makes an outing of the given laps and selects every one. An empty list gives an outing without
// laps and leaves track and selection alone.
kui::Entity<LoadedOuting> select_recorded_laps(kui::App& app,
                                               const std::vector<telemetry::LapPtr>& laps) {
    // The track is taken from the first lap, so the laps should share one; the check also keeps
    // `front()` off an empty list.
    if (!laps.empty())
        track_state::set_track(CurrentTrack{.track = laps.front()->track()}, false, true, app);
    // Created without laps because each lap entity needs the outing's id. The laps are filled in
    // below, before any is selected.
    auto outing = app.new_entity_with(LoadedOuting{.name = "amg"});
    std::vector<kui::Entity<RevisionedLap>> entities;
    for (const auto& lap : laps) {
        auto entity = create_outing_lap(app, lap, outing.id());
        mark_complete(app, entity);
        entities.push_back(entity);
    }
    app.update(outing, [&](LoadedOuting& o, kui::Context<LoadedOuting>&) { o.laps = entities; });
    // Selected in the order given, each handle naming both the lap and its outing.
    for (const auto& entity : entities)
        app.update(app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& s, SelectionContext& cx) {
                       select_lap(s, cx, LapHandle::of_lap(entity, outing), 0);
                   });
    return outing;
}

void draw_until_traces_settle(kui::TestApp& test_app, kui::WindowHandle handle,
                              const kui::Entity<TelemetryPage>& page) {
    // The first frames start the traces' computations and measure the rows.
    test_app.draw(handle);
    test_app.draw(handle);
    // Up to 1000 turns with a 5 ms pause, so at least five seconds before giving up. Reaching the
    // limit is not reported: the caller's own checks then meet traces that are still loading.
    for (int i = 0; i < 1000 && any_trace_loading(page.read(test_app.app()), test_app.app()); ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
        // Gives work outside this thread real time to finish; parking and drawing alone could use
        // up the turns too early.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    test_app.run_until_parked();
    // Draws the finished traces, and once more so that the last frame builds on what the one
    // before it measured.
    test_app.draw(handle);
    test_app.draw(handle);
}

// To be called once on a fresh app, before laps are selected or a window is opened, since those
// look up the globals set here.
void install_plot_state(kui::App& app) {
    orsolt::ui::init(app);
    // The program's icons and images, as the program gives them to its windows.
    app.set_asset_source(std::make_shared<DesktopAssetSource>());
    register_page_actions(app);
    install_interaction_changes(app);
    app.set_global(AppSettingsEntity{app.new_entity_with(AppSettings{})});
    install_selected_laps(app);
    install_track_state(app);
    install_lap_data_updates(app);
    install_cursor(app);
}

namespace {

// The host lists its page to the script reload lane as the program's root view does: under the
// page's saved form (made anew when the page changes) and one summary, and an installed upgrade
// draws the host again.
void list_hosted_page(const kui::Entity<TelemetryPage>& page, const kui::Entity<PlotPageHost>& host,
                      kui::App& app) {
    // Shared by every call of the callback, so a form made once can be used again while the page
    // stays the same.
    auto forms = std::make_shared<SavedPageForms>();
    auto summary = std::make_shared<const application::records::workspace::PublishedPage>();
    ScriptReloads& reloads = script_reloads(app);
    // Holds the page weakly, so the lane does not keep it alive. A page that is gone, or an id
    // other than this page's, gets no entry.
    reloads.published_page = [weak = page.downgrade(), forms, summary](
                                 kui::EntityId asked,
                                 kui::App& a) -> std::optional<root::PublishedPageEntry> {
        const auto shown = weak.upgrade();
        if (!shown || shown->id() != asked)
            return std::nullopt;
        return root::PublishedPageEntry{
            .page = asked, .configuration = forms->form_of(*shown, a), .summary = summary};
    };
    // Ignores the form it is given and only notifies the host, if that still exists, so that the
    // page is drawn again.
    reloads.install_page_upgrade = [weak = host.downgrade()](kui::EntityId,
                                                             std::shared_ptr<const PageForm>,
                                                             kui::App& a) {
        if (const auto shown = weak.upgrade())
            a.update(*shown, [](PlotPageHost&, kui::Context<PlotPageHost>& cx) { cx.notify(); });
    };
}

}  // namespace

kui::WindowHandle open_plot_page_window(kui::App& app, const kui::Entity<TelemetryPage>& page,
                                        kui::Size size, float left_px) {
    kui::WindowOptions options;
    options.size = size;
    // The result is dereferenced unchecked, so the window must open. The page stays the caller's
    // and is shared with the host.
    return *app.open_window(options, [&](kui::Window& w, kui::App& a) {
        auto host =
            a.new_entity_with(PlotPageHost{page, PageTokens::register_page(page.id(), a), left_px});
        // Needs the finished host, as the reload callbacks keep a weak handle to it.
        list_hosted_page(page, host, a);
        return kui::to_any_view(orsolt::ui::Root::make(kui::to_any_view(host), w, a));
    });
}

}  // namespace kelvanor::desk::testing
