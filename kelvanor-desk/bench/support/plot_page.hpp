#pragma once
// A page of eight plot rows in a 1,920 x 1,200 window over four lap entities, as the plot
// benchmarks draw it: even rows show Speed, odd rows Heading, over distance; the constructor
// returns once every trace has its laps computed (or gives up: `ready` stays false). A page may
// also carry rows of widgets under the plots, five widgets a row (track maps, a G-forces scatter,
// a time-gain map and a best sectors table, as the built-in page and the add-row menu make them).

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>

#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/frame_phases.hpp"
#include "ui-framework/view.hpp"

namespace kelvanor::desk::bench {

using telemetry::scripting::BaseChannel;

constexpr std::size_t plot_rows = 8;
constexpr std::size_t drawn_laps = 4;

inline application::records::plot::PersistedTelemetryPlotAxis axis_of(
    std::string name, telemetry::scripting::Channel channel) {
    application::records::plot::PersistedTelemetryPlotAxis axis;
    axis.name = std::move(name);
    axis.min_auto = axis.max_auto = true;
    application::records::plot::PersistedTelemetryPlotChannel trace;
    trace.channel = std::move(channel);
    axis.channels.push_back(std::move(trace));
    return axis;
}

// Five widgets: the built-in page's widget row (track map, G-forces scatter, time-gain map) and
// two from the add-row menu (best sectors table, G-forces scatter).
inline saved_docs::PersistedTelemetryWidgetRow widget_row_record() {
    const auto page = basic_telemetry_page_record();
    auto row = std::get<saved_docs::PersistedTelemetryWidgetRow>(page.rows.back().value);
    row.id = application::Uuid::random_v4();
    row.widgets.push_back(preconfigured_widget(best_sectors_preset));
    row.widgets.push_back(preconfigured_widget(g_forces_preset));
    return row;
}

struct PageView {
    std::vector<kui::Entity<TelemetryPlot>> plots;
    std::vector<kui::Entity<TelemetryWidgetRow>> widget_rows;
    kui::AnyElement render(kui::Window&, kui::Context<PageView>&) {
        auto column = kui::div().flex().flex_col().size_full();
        for (const auto& plot : plots)
            column.child(kui::div().w_full().h(kui::px(150)).child(kui::to_any_view(plot)));
        for (const auto& row : widget_rows)
            column.child(kui::div().w_full().h(kui::px(260)).child(kui::to_any_view(row)));
        return kui::into_any(std::move(column));
    }
};

struct PlotPage {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::vector<kui::Entity<TelemetryPlot>> plots;
    std::vector<kui::Entity<TelemetryWidgetRow>> widget_rows;
    // The selection holds its laps weakly: the page keeps them, as the files panel does.
    std::optional<kui::Entity<LoadedOuting>> outing;
    std::vector<kui::Entity<RevisionedLap>> laps;
    bool ready = false;

    // Draws `drawn_laps` lap entities made from `laps` in turn (a lap may be loaded twice).
    explicit PlotPage(const std::vector<telemetry::LapPtr>& recorded,
                      std::size_t widget_row_count = 0) {
        if (recorded.empty())
            return;
        if (widget_row_count > 0)
            orsolt::ui::init(app);
        install_interaction_changes(app);
        app.set_global(AppSettingsEntity{app.new_entity_with(AppSettings{})});
        install_selected_laps(app);
        install_track_state(app);
        install_lap_data_updates(app);
        install_cursor(app);
        if (widget_row_count > 0)
            track_state::set_track(CurrentTrack{.track = recorded.front()->track()}, false, true,
                                   app);
        app.update(app.global<CursorEntity>().entity, [](CursorState& c, CursorContext& cx) {
            set_axis(c, cx, CursorAxis::distance);
        });
        outing = app.new_entity_with(LoadedOuting{.name = "bench"});
        const kui::Entity<LoadedOuting>& owner = *outing;
        for (std::size_t i = 0; i < drawn_laps; ++i) {
            auto lap = create_outing_lap(app, recorded[i % recorded.size()], owner.id());
            mark_complete(app, lap);
            app.update(app.global<SelectedLapsEntity>().entity,
                       [&](SelectedLaps& s, SelectionContext& cx) {
                           select_lap(s, cx, LapHandle::of_lap(lap, owner), 0);
                       });
            laps.push_back(std::move(lap));
        }
        app.update(owner, [&](LoadedOuting& o, kui::Context<LoadedOuting>&) { o.laps = laps; });
        for (std::size_t row = 0; row < plot_rows; ++row) {
            PersistedTelemetryPlot saved;
            saved.height = 150.0F;
            saved.axes.push_back(row % 2 == 0 ? axis_of("Speed", BaseChannel::Speed)
                                              : axis_of("Heading", BaseChannel::Heading));
            plots.push_back(TelemetryPlot::create(app, saved));
        }
        for (std::size_t row = 0; row < widget_row_count; ++row)
            widget_rows.push_back(
                app.new_entity_with(TelemetryWidgetRow::from_persisted(widget_row_record(), app)));
        handle = test_app.open_window<PageView>(
            {1920.0F, 1200.0F + 260.0F * static_cast<float>(widget_row_count)},
            [&](kui::Window&, kui::Context<PageView>&) {
                return PageView{plots, widget_rows};
            });
        for (int i = 0; i < 1000 && loading(); ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        test_app.run_until_parked();
        test_app.draw(handle);
        ready = !loading() && drawn_points() > 0;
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
    // The points of every drawn lap series: a page that draws nothing shows here as 0.
    std::uint64_t drawn_points() {
        std::uint64_t total = 0;
        for (const auto& plot : plots)
            for (const auto& axis : plot.read(app).axes())
                for (const auto& trace : axis.traces)
                    for (const auto& lap : trace.drawn_laps())
                        if (const auto cache = trace.lap_cache(lap); cache && cache->result)
                            total += cache->result->series.points().size();
        return total;
    }
    // Where the rows' last rasters spent their time, added up over the rows.
    traces::RasterTimings raster_timings() {
        traces::RasterTimings total;
        for (const auto& plot : plots) {
            const traces::RasterTimings row = plot.read(app).raster_timings();
            total.masks_ms += row.masks_ms;
            total.composite_ms += row.composite_ms;
            total.decimation_ms += row.decimation_ms;
            total.drawing_ms += row.drawing_ms;
        }
        return total;
    }
    // The UI thread's time in the plots so far, added up over the rows.
    traces::PlotPaintTimings paint_timings() {
        traces::PlotPaintTimings total;
        for (const auto& plot : plots) {
            const traces::PlotPaintTimings row = plot.read(app).paint_timings();
            total.trace_checks_ms += row.trace_checks_ms;
            total.raster_wait_ms += row.raster_wait_ms;
            total.axis_text_ms += row.axis_text_ms;
        }
        return total;
    }
};

// Milliseconds per frame and the parts of it, added up over a benchmark's iterations.
struct FrameParts {
    double frame_ms = 0.0;
    double ui_cpu_ms = 0.0;       // CPU time of the UI thread, which also helps the pool
    double process_cpu_ms = 0.0;  // CPU time of every thread
    double masks_ms = 0.0;        // the rows' layers decimated and drawn, added up over rows
    double composite_ms = 0.0;    // the rows composited from their masks, added up over rows
    double decimation_ms = 0.0;   // the layers choosing their points, added up over layers
    double drawing_ms = 0.0;      // the layers drawing those points, added up over layers
    // The UI thread's frame phases, and the plots' own parts of them.
    kui::FramePhases phases;
    traces::PlotPaintTimings plots;
    std::uint64_t frames = 0;

    double per_frame(double total) const {
        return frames ? total / static_cast<double>(frames) : 0.0;
    }
};

inline double cpu_ms(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Times one frame, from the change to the drawn window.
class FrameClock {
  public:
    explicit FrameClock(PlotPage& page)
        : page_(page),
          plots_(page.paint_timings()),
          wall_(std::chrono::steady_clock::now()),
          ui_(cpu_ms(CLOCK_THREAD_CPUTIME_ID)),
          process_(cpu_ms(CLOCK_PROCESS_CPUTIME_ID)) {}
    // Ends the frame; `rasterised` says whether the rows drew their traces in it.
    void add_to(FrameParts& parts, bool rasterised) const {
        parts.frame_ms +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_)
                .count();
        parts.ui_cpu_ms += cpu_ms(CLOCK_THREAD_CPUTIME_ID) - ui_;
        parts.process_cpu_ms += cpu_ms(CLOCK_PROCESS_CPUTIME_ID) - process_;
        const kui::FramePhases phases = kui::last_frame_phases();
        parts.phases.layout_ms += phases.layout_ms;
        parts.phases.prepaint_ms += phases.prepaint_ms;
        parts.phases.paint_ms += phases.paint_ms;
        parts.phases.present_ms += phases.present_ms;
        const traces::PlotPaintTimings plots = page_.paint_timings();
        parts.plots.trace_checks_ms += plots.trace_checks_ms - plots_.trace_checks_ms;
        parts.plots.raster_wait_ms += plots.raster_wait_ms - plots_.raster_wait_ms;
        parts.plots.axis_text_ms += plots.axis_text_ms - plots_.axis_text_ms;
        if (rasterised) {
            const traces::RasterTimings raster = page_.raster_timings();
            parts.masks_ms += raster.masks_ms;
            parts.composite_ms += raster.composite_ms;
            parts.decimation_ms += raster.decimation_ms;
            parts.drawing_ms += raster.drawing_ms;
        }
        ++parts.frames;
    }

  private:
    PlotPage& page_;
    traces::PlotPaintTimings plots_;
    std::chrono::steady_clock::time_point wall_;
    double ui_;
    double process_;
};

// Moves the cursor across the page once per iteration; the rows' rasters must stay cached.
inline FrameParts move_cursor(PlotPage& page, benchmark::State& state) {
    FrameParts parts;
    const auto [start, end] = page.extent();
    const std::uint64_t drawn = page.rasterised();
    std::size_t step = 0;
    for (auto _ : state) {
        const FrameClock frame(page);
        const double x = start + (end - start) * static_cast<double>(step++ % 997) / 997.0;
        page.app.update(page.app.global<CursorEntity>().entity,
                        [&](CursorState& c, CursorContext& cx) { set_value(c, cx, x, 0); });
        page.test_app.draw(page.handle);
        frame.add_to(parts, false);
    }
    if (page.rasterised() != drawn)
        state.SkipWithError("a cursor move rasterised traces again");
    return parts;
}

// Zooms between three quarters and half of the laps' extent: every row is rasterised again.
inline FrameParts zoom(PlotPage& page, benchmark::State& state) {
    FrameParts parts;
    const auto [start, end] = page.extent();
    std::size_t step = 0;
    for (auto _ : state) {
        const FrameClock frame(page);
        const double span = (end - start) * (0.5 + 0.25 * static_cast<double>(step++ % 2));
        page.app.update(page.app.global<CursorEntity>().entity,
                        [&](CursorState& c, CursorContext& cx) {
                            set_visible(c, cx, AxisRange{start, start + span});
                        });
        page.test_app.draw(page.handle);
        frame.add_to(parts, true);
    }
    return parts;
}
}  // namespace kelvanor::desk::bench
