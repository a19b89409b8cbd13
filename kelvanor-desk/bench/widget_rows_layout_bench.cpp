// A page of four widget rows of five widgets each (value, table, histogram and events widgets,
// no laps loaded): one full relayout, the window's width changed and the frame drawn again
// (target at most 8 ms).

#include <benchmark/benchmark.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/widgets/widget_kinds.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/view.hpp"
#include "ui-framework/window.hpp"
#include "ui-framework/window_options.hpp"
// Qt's headers come last: their keywords would clash with the framework's names.
#include <QCoreApplication>

namespace {

using namespace kelvanor;
using namespace kelvanor::desk;
namespace saved = application::records::workspace_document;

// Lets the widget kind build its own saved form from empty settings and the channel list, then
// reads that into the typed record. The kind must be in the catalogue and its result must be
// readable, as both are dereferenced unchecked.
saved::PersistedTelemetryWidget catalogue_widget(std::string_view kind, std::size_t channels) {
    WidgetChannels list(channels);
    for (auto& channel : list)
        channel.channel = telemetry::scripting::BaseChannel::Speed;
    auto built =
        find_widget_kind(widget_kinds(), kind)->construct(Json::object(), std::move(list), nullptr);
    return *application::read_value<application::AdjacentEnum<saved::PersistedTelemetryWidget>>(
        std::move(*built));
}

// The shares fill the page exactly: four rows of height 0.25 and, in each row, five widgets of
// width 0.2.
PersistedTelemetryPage four_rows_of_five() {
    PersistedTelemetryPage record;
    record.name = "Widgets";
    for (int r = 0; r < 4; ++r) {
        saved::PersistedTelemetryWidgetRow row;
        row.height = 0.25F;
        for (std::string_view kind : {"value", "table", "histogram", "events", "value"}) {
            // Table and events widgets are built without channels, the other kinds with one.
            auto widget = catalogue_widget(kind, kind == "table" || kind == "events" ? 0 : 1);
            // The width is set through the widget type, and the changed record is then taken back
            // out of it for the row.
            TelemetryWidget shaped{widget};
            shaped.set_width(0.2F);
            row.widgets.push_back(shaped.saved);
        }
        record.rows.push_back({row});
    }
    return record;
}

// Holds the app, the page and its window for the whole benchmark. The page handle comes after
// test_app, so it is released before the app goes away.
struct Session {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::optional<kui::Entity<TelemetryPage>> page;

    Session() {
        // The kit and the app-wide state are installed before the page, which is built against
        // this app.
        orsolt::ui::init(app);
        install_interaction_changes(app);
        app.set_global(AppSettingsEntity{app.new_entity_with(AppSettings{})});
        install_selected_laps(app);
        install_track_state(app);
        install_lap_data_updates(app);
        install_cursor(app);
        page = TelemetryPage::from_persisted(four_rows_of_five(), app);
        kui::WindowOptions options;
        options.size = {1400, 900};
        // The page itself is the window's root view, so a change of the window's size reaches it
        // without a host view between them.
        handle = *app.open_window(options,
                                  [&](kui::Window&, kui::App&) { return kui::to_any_view(*page); });
        // The window is shown before its frames are painted, as on screen.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        // Finishes pending work and draws a first frame, so that the building of the page stays
        // out of the measured iterations.
        test_app.run_until_parked();
        test_app.draw(handle);
    }
};

void WidgetRowsFullRelayout(benchmark::State& state) {
    // Static, so that repeated calls by the library reuse the open window. It is built before the
    // timed loop starts.
    static Session s;
    std::size_t step = 0;
    for (auto _ : state) {
        // The width runs through 1200 to 1399 and wraps: step 199 gives 1399, step 200 gives 1200
        // again. Neighbouring steps never share a width, so the layout of the frame before cannot
        // simply be kept. The height stays at 900.
        const float width = 1200.0F + static_cast<float>(step++ % 200);
        s.test_app.window(s.handle).resize({width, 900.0F});
        s.test_app.draw(s.handle);
    }
}
BENCHMARK(WidgetRowsFullRelayout)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
