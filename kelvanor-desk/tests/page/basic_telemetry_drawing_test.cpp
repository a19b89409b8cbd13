// The page a new workspace starts with, drawn with the program's plot views over the two laps of
// a real recording, and saved as a screenshot to look at.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "kelvanor-desk/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk/lap_data/selected_laps.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "kelvanor-desk/state/app_settings.hpp"
#include "kelvanor-desk/state/change_origin.hpp"
#include "kelvanor-desk/state/cursor.hpp"
#include "kelvanor-desk/state/track_state.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/root/root.hpp"
#include "support/screenshot.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/telemetry_files/importers/ibt/ibt_reader.hpp"
#include "telemetry-lib/track/track.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/test_app.hpp"
#include "ui-framework/window_options.hpp"

namespace kelvanor::desk {
namespace {

// The laps of amg.ibt against a one-sector track along the run's own path, its finish three
// metres beside the path at 20 s.
std::vector<telemetry::LapPtr> recorded_laps() {
    auto read = telemetry::read_ibt_file(std::string(KELVANOR_TESTDATA_DIR) + "/ibt/amg.ibt");
    if (!read)
        return {};
    auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(*read));
    std::vector<telemetry::Point> outline;
    for (std::uint64_t i = 0; i < file->sample_count(); ++i) {
        const auto position = file->position_at_sample(i);
        if (position && (outline.empty() || haversine_distance(outline.back(), *position) >= 1.0))
            outline.push_back(*position);
    }
    const auto index = file->first_sample_at_time(20.0, 21.0);
    const auto a = index ? file->position_at_sample(*index) : std::nullopt;
    const auto b = index ? file->position_at_sample(*index + 1) : std::nullopt;
    if (!a || !b)
        return {};
    const telemetry::Point finish{(a->lat + b->lat) / 2.0 + 3.0 / telemetry::metres_per_degree,
                                  (a->lon + b->lon) / 2.0};
    auto track = std::make_shared<const telemetry::Track>(
        finish.lat, finish.lon, std::move(outline),
        std::vector<telemetry::Sector>{telemetry::Sector{std::nullopt, finish}}, "run");
    std::vector<telemetry::LapPtr> laps;
    for (telemetry::Lap& lap : telemetry::LapDetector::from_track(file, track).detect_all_laps())
        laps.push_back(std::make_shared<const telemetry::Lap>(std::move(lap)));
    return laps;
}

struct PageHost {
    kui::Entity<TelemetryPage> page;
    kui::AnyElement render(kui::Window& window, kui::Context<PageHost>& cx) {
        auto view = kui::div();
        view.relative_position().size_full().child(page);
        orsolt::ui::Root::append_layers(view, window, cx.app());
        return kui::into_any(std::move(view));
    }
};

bool any_trace_loading(const TelemetryPage& page, const kui::App& app) {
    for (const auto& row : page.rows) {
        auto plot = row.plot.view.downcast<TelemetryPlot>();
        if (!plot)
            continue;
        for (const auto& axis : plot->read(app).axes())
            for (const auto& trace : axis.traces)
                if (trace.loading())
                    return true;
    }
    return false;
}

TEST(BasicTelemetryDrawing, ANewWorkspacePageDrawsTheSelectedLaps) {
    const auto laps = recorded_laps();
    ASSERT_GE(laps.size(), 2U);
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    orsolt::ui::init(app);
    register_page_actions(app);
    install_interaction_changes(app);
    app.set_global(AppSettingsEntity{app.new_entity_with(AppSettings{})});
    install_selected_laps(app);
    install_track_state(app);
    install_lap_data_updates(app);
    install_cursor(app);
    app.update(app.global<CursorEntity>().entity,
               [](CursorState& c, CursorContext& cx) { set_axis(c, cx, CursorAxis::distance); });
    auto outing = app.new_entity_with(LoadedOuting{.name = "amg"});
    for (std::size_t i = 0; i < 2; ++i) {
        auto lap = create_outing_lap(app, laps[i], outing.id());
        mark_complete(app, lap);
        app.update(app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& s, SelectionContext& cx) {
                       select_lap(s, cx, LapHandle::of_lap(lap, outing), i);
                   });
    }

    auto page = new_basic_telemetry_page(app);
    kui::WindowOptions options;
    options.size = {1400, 900};
    auto handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
        return kui::to_any_view(
            orsolt::ui::Root::make(kui::to_any_view(a.new_entity_with(PageHost{page})), w, a));
    });
    for (int i = 0; i < 1000 && any_trace_loading(page.read(app), app); ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    test_app.run_until_parked();
    test_app.draw(handle);
    EXPECT_FALSE(any_trace_loading(page.read(app), app));
    EXPECT_EQ(page.read(app).rows.size(), 8U);
    for (std::size_t row = 0; row < 7; ++row)
        EXPECT_TRUE(page.read(app).rows[row].plot.view.downcast<TelemetryPlot>().has_value());
    EXPECT_TRUE(testing::save_screenshot(test_app.window(handle), app,
                                         "basic_telemetry_new_workspace.png"));
}

}  // namespace
}  // namespace kelvanor::desk
