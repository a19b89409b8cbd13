// A scatter of every lap beside the real files panel takes its axes' units from the selected laps
// alone: with none selected it still draws every lap of the outing, but its axes have no unit, so
// a reference line with a unit is left out while one without a unit stays.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "files_panel/panel_fixture.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_view.hpp"
#include "laps/circuit_fixture.hpp"

namespace kelvanor::desk {
namespace {

using application::records::widgets::SavedScatterWidget;
using testing::PanelWindow;

telemetry::FileHandle circuit_outing() {
    telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 10.0);
    builder.drive(5, 60).drive(60, 60).drive(59, 59).drive(5, 60);
    return builder.build();
}

// Speed against speed, over every lap, with one reference line in km/h and one without a unit.
SavedScatterWidget every_lap_scatter() {
    SavedScatterWidget saved;
    saved.laps = application::records::widgets::DrawnLaps::all;
    saved.x_channel = application::records::plot::PersistedTelemetryPlotChannel{};
    saved.x_channel->channel = telemetry::scripting::BaseChannel::Speed;
    saved.x_axis = application::records::widgets::default_scatter_axis();
    saved.x_axis->reference_lines = {{.value = 100, .unit = "km/h", .label = "with unit"},
                                     {.value = 50, .unit = std::nullopt, .label = "plain"}};
    application::records::widgets::PersistedScatterAxis y;
    y.channel.channel = telemetry::scripting::BaseChannel::Speed;
    saved.y_axes.push_back(y);
    return saved;
}

TEST(ScatterBesidePanel, AScatterOfEveryLapHasNoUnitWhileNoLapIsSelected) {
    std::optional<kui::Entity<widgets::ScatterView>> scatter;
    PanelWindow w({1200, 700}, [&](kui::App& app) {
        app.set_global(AppSettingsEntity{app.new_entity_with(AppSettings{})});
        scatter = widgets::ScatterView::create(app, every_lap_scatter());
        return kui::to_any_view(*scatter);
    });
    auto outing = w.add(circuit_outing(), "circuit");
    const auto laps = w.app.read(outing).laps;
    ASSERT_FALSE(laps.empty());
    w.click(*w.lap_row(laps.at(0).id()));
    const auto settled = [&](auto done) {
        for (int i = 0; i < 500 && !(w.settle(), done()); ++i) {
            w.test_app.advance_clock(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    const auto view = [&]() -> const widgets::ScatterView& { return w.app.read(*scatter); };
    settled([&] { return view().frame().laps.size() >= laps.size(); });
    ASSERT_EQ(w.selection().entries.size(), 1u);
    EXPECT_EQ(view().slot_unit(0), telemetry::ConcreteUnit::parse("km/h"));
    EXPECT_EQ(view().frame().x_chart.reference_lines.size(), 2u);

    w.click(*w.lap_row(laps.at(0).id()));  // a second click takes the lap out of the selection
    settled([&] { return w.selection().entries.empty(); });
    ASSERT_TRUE(w.selection().entries.empty());
    EXPECT_GE(view().frame().laps.size(), laps.size()) << "every lap is still drawn";
    EXPECT_EQ(view().slot_unit(0), std::nullopt);
    ASSERT_EQ(view().frame().x_chart.reference_lines.size(), 1u);
    EXPECT_EQ(view().frame().x_chart.reference_lines[0].label.view(), "plain");
}

}  // namespace
}  // namespace kelvanor::desk
