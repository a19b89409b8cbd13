// The chip naming the plots that show values, drawn in a window: only plots with a trace whose
// value is shown are named, in the order given, and a chip naming none keeps its height.

#include "kelvanor-desk/plot/shown_values_chip.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk/components/settings_form/tinted_chip.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "support/plot_page_window.hpp"
#include "support/test_app.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace plot_records = application::records::plot;
using telemetry::scripting::Channel;
using telemetry::scripting::MandatoryChannel;

// A plot of one axis named `name` whose traces show their values as given.
PersistedTelemetryPlot plot_record(const char* name, std::vector<bool> shown) {
    PersistedTelemetryPlot plot;
    plot_records::PersistedTelemetryPlotAxis axis;
    axis.name = name;
    axis.min_auto = axis.max_auto = true;
    // One Throttle trace for each flag: {false, true} is an axis whose first trace hides its value
    // and whose second shows it.
    for (bool show : shown) {
        plot_records::PersistedTelemetryPlotChannel trace;
        trace.channel = Channel(MandatoryChannel::Throttle);
        trace.show_value = show;
        axis.channels.push_back(trace);
    }
    plot.axes.push_back(axis);
    return plot;
}

// Owns the app and the window a chip is drawn in. Plots have to be created from this app and
// handed to show(); scene(), texts() and chip() read the open window, so they need show() to have
// run.
struct ChipWindow {
    kui::TestApp test_app;
    // Refers into test_app, which therefore has to stay declared before it.
    kui::App& app = test_app.app();
    std::optional<kui::WindowHandle> handle;

    // The plot state goes in at construction, so that it is there when a test creates its plots
    // for show().
    ChipWindow() { testing::install_plot_state(app); }
    void show(std::vector<kui::Entity<TelemetryPlot>> plots) {
        handle = test_app.open_window<ShownValuesChip>(
            {500, 100}, [&](kui::Window&, kui::Context<ShownValuesChip>&) {
                return ShownValuesChip{std::move(plots)};
            });
        // Several rounds of queued work and drawing, so that a change one frame asks for is in the
        // scene the helpers read.
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            test_app.draw(*handle);
        }
    }
    const kui::Scene& scene() { return test_app.window(*handle).scene(); }
    // Collects the texts of the whole window in scene order, so comparing the full vector also
    // catches a name too many or out of place.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto* run : scene().all<kui::TextPrimitive>())
            out.emplace_back(run->line.text());
        return out;
    }
    // The chip is recognised by its colours: the border token around a background tinted from that
    // token over the panel colour. The first quad with both is taken, and no match gives an empty
    // result.
    std::optional<kui::Bounds> chip() {
        const kui::Hsla border = orsolt::ui::design::design_color("border");
        const kui::Hsla background = settings_form::tinted_chip_background(
            border, orsolt::ui::design::visualization_tokens().panel);
        for (const auto* quad : scene().all<kui::QuadPrimitive>())
            if (quad->background == background && quad->border_color == border)
                return quad->bounds;
        return std::nullopt;
    }
};

TEST(ShownValuesChip, NamesThePlotsWithAShownValueInTheirOrder) {
    ChipWindow w;
    // One shown trace of two is enough for "Speed" to be named, and the plot with two hidden ones
    // drops out without leaving a gap.
    w.show({TelemetryPlot::create(w.app, plot_record("Speed", {false, true})),
            TelemetryPlot::create(w.app, plot_record("Hidden", {false, false})),
            TelemetryPlot::create(w.app, plot_record("", {true})),
            TelemetryPlot::create(w.app, plot_record("Brake", {true}))});
    ASSERT_TRUE(w.chip());
    EXPECT_EQ(w.texts(), (std::vector<std::string>{"Speed", "Plot", "Brake"}))
        << "a plot whose axes name nothing is called Plot";
}

TEST(ShownValuesChip, AChipNamingNoPlotHoldsABlankAndKeepsItsHeight) {
    ChipWindow named;
    // Each chip has an app and a window of its own, so the two heights are measured independently
    // under the same window size.
    named.show({TelemetryPlot::create(named.app, plot_record("Speed", {true}))});
    ChipWindow empty;
    empty.show({TelemetryPlot::create(empty.app, plot_record("Speed", {false}))});
    ASSERT_TRUE(named.chip());
    ASSERT_TRUE(empty.chip());
    // A single space is still a text in the scene, where an empty chip would have none.
    EXPECT_EQ(empty.texts(), (std::vector<std::string>{" "}));
    EXPECT_FLOAT_EQ(empty.chip()->size.height, named.chip()->size.height);
}

}  // namespace
}  // namespace kelvanor::desk
