// A page of eight plot rows over four laps of amg.ibt (its two laps, each loaded twice): what one
// frame costs when only the cursor moves (the rows' trace rasters stay cached: the frame lays out,
// re-reads the values at the cursor and composites), and what a zoom costs (every row rasterised
// again).

#include <benchmark/benchmark.h>

#include "support/amg_laps.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

#include "kelvanor-desk/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk/lap_data/selected_laps.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "kelvanor-desk/state/app_settings.hpp"
#include "kelvanor-desk/state/cursor.hpp"
#include "kelvanor-desk/state/track_state.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/telemetry_files/importers/ibt/ibt_reader.hpp"
#include "telemetry-lib/track/track.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/test_app.hpp"
#include "ui-framework/view.hpp"

namespace {

using namespace kelvanor;
using namespace kelvanor::desk;
using telemetry::scripting::BaseChannel;
using telemetry::scripting::MandatoryChannel;

constexpr std::size_t plot_rows = 8;
constexpr std::size_t drawn_laps = 4;

using bench::amg_laps;

application::records::plot::PersistedTelemetryPlotAxis axis_of(
    std::string name, telemetry::scripting::Channel channel) {
    application::records::plot::PersistedTelemetryPlotAxis axis;
    axis.name = std::move(name);
    axis.min_auto = axis.max_auto = true;
    application::records::plot::PersistedTelemetryPlotChannel trace;
    trace.channel = std::move(channel);
    axis.channels.push_back(std::move(trace));
    return axis;
}

struct Page {
    std::vector<kui::Entity<TelemetryPlot>> plots;
    kui::AnyElement render(kui::Window&, kui::Context<Page>&) {
        auto column = kui::div().flex().flex_col().size_full();
        for (const auto& plot : plots)
            column.child(kui::div().w_full().h(kui::px(150)).child(kui::to_any_view(plot)));
        return kui::into_any(std::move(column));
    }
};

struct Session {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::vector<kui::Entity<TelemetryPlot>> plots;
    bool ready = false;

    Session() {
        // The recording has two laps; each is loaded twice, as four lap entities.
        const auto laps = amg_laps();
        if (laps.size() < 2)
            return;
        install_interaction_changes(app);
        app.set_global(AppSettingsEntity{app.new_entity_with(AppSettings{})});
        install_selected_laps(app);
        install_track_state(app);
        install_lap_data_updates(app);
        install_cursor(app);
        app.update(app.global<CursorEntity>().entity, [](CursorState& c, CursorContext& cx) {
            set_axis(c, cx, CursorAxis::distance);
        });
        auto outing = app.new_entity_with(LoadedOuting{.name = "vbo"});
        for (std::size_t i = 0; i < drawn_laps; ++i) {
            auto lap = create_outing_lap(app, laps[i % 2], outing.id());
            mark_complete(app, lap);
            app.update(app.global<SelectedLapsEntity>().entity,
                       [&](SelectedLaps& s, SelectionContext& cx) {
                           select_lap(s, cx, LapHandle::of_lap(lap, outing), 0);
                       });
        }
        for (std::size_t row = 0; row < plot_rows; ++row) {
            PersistedTelemetryPlot saved;
            saved.height = 150.0F;
            saved.axes.push_back(row % 2 == 0 ? axis_of("Speed", BaseChannel::Speed)
                                              : axis_of("Heading", BaseChannel::Heading));
            plots.push_back(TelemetryPlot::create(app, saved));
        }
        handle = test_app.open_window<Page>(
            {1920, 1200}, [&](kui::Window&, kui::Context<Page>&) { return Page{plots}; });
        for (int i = 0; i < 1000 && loading(); ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        test_app.run_until_parked();
        test_app.draw(handle);
        ready = !loading();
    }

    bool loading() {
        for (const auto& plot : plots)
            for (const auto& axis : plot.read(app).axes())
                for (const auto& trace : axis.traces)
                    if (trace.loading())
                        return true;
        return false;
    }
    std::uint64_t rasterised() {
        std::uint64_t total = 0;
        for (const auto& plot : plots)
            total += plot.read(app).rasterised_layers();
        return total;
    }
    AxisRange extent() {
        const CursorState& cursor = app.global<CursorEntity>().entity.read(app);
        return cursor_extent(cursor, app).value_or(AxisRange{0, 1});
    }
};

Session& session() {
    static Session s;
    return s;
}

void PlotCursorMoveWithCachedRasters(benchmark::State& state) {
    Session& s = session();
    if (!s.ready) {
        state.SkipWithError("amg.ibt gave no two laps");
        return;
    }
    const auto [start, end] = s.extent();
    const std::uint64_t drawn = s.rasterised();
    std::size_t step = 0;
    for (auto _ : state) {
        const double x = start + (end - start) * static_cast<double>(step++ % 997) / 997.0;
        s.app.update(s.app.global<CursorEntity>().entity,
                     [&](CursorState& c, CursorContext& cx) { set_value(c, cx, x, 0); });
        s.test_app.draw(s.handle);
    }
    if (s.rasterised() != drawn)
        state.SkipWithError("a cursor move rasterised traces again");
}
BENCHMARK(PlotCursorMoveWithCachedRasters)->Unit(benchmark::kMillisecond);

void PlotZoomRerastersThePage(benchmark::State& state) {
    Session& s = session();
    if (!s.ready) {
        state.SkipWithError("amg.ibt gave no two laps");
        return;
    }
    const auto [start, end] = s.extent();
    std::size_t step = 0;
    for (auto _ : state) {
        const double span = (end - start) * (0.5 + 0.25 * static_cast<double>(step++ % 2));
        s.app.update(s.app.global<CursorEntity>().entity, [&](CursorState& c, CursorContext& cx) {
            set_visible(c, cx, AxisRange{start, start + span});
        });
        s.test_app.draw(s.handle);
    }
}
BENCHMARK(PlotZoomRerastersThePage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
