// A plot row's "Settings" on a real window over two recorded laps: the view settings panel
// opens with the plot's settings on a working copy, the axis colour and a reference line typed
// in the unit the axis shows reach the page only with Done, and Cancel leaves the plot as it was.

#include <gtest/gtest.h>

#include <algorithm>

#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "kelvanor-desk/root/page_directory.hpp"
#include "kelvanor-desk/telemetry/settings_target.hpp"
#include "support/plot_page_window.hpp"
#include "support/screenshot.hpp"
#include "support/telemetry_plot_probe.hpp"
#include "traces/real_laps_fixture.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

namespace saved = application::records::workspace_document;

struct SettingsWindow {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    traces::test::RealLaps run = traces::test::amg_laps();
    std::optional<kui::Entity<LoadedOuting>> outing;
    std::optional<kui::Entity<TelemetryPage>> page;
    kui::WindowHandle handle;

    explicit SettingsWindow(kui::Size size = {1400, 900}) {
        testing::install_plot_state(app);
        outing = testing::select_recorded_laps(app, {run.laps[0], run.laps[1]});
        page = TelemetryPage::from_persisted(basic_telemetry_page_record(), app);
        handle = testing::open_plot_page_window(app, *page, size);
        testing::draw_until_traces_settle(test_app, handle, *page);
    }
    kui::Window& window() { return test_app.window(handle); }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    void click(kui::Point at) {
        test_app.simulate_mouse_move(handle, at);
        test_app.simulate_mouse_down(handle, at);
        test_app.simulate_mouse_up(handle, at);
        settle();
    }
    // The texts drawn as `text`, top to bottom.
    std::vector<kui::Point> texts(std::string_view text) {
        std::vector<kui::Point> found;
        for (const kui::TextPrimitive* line : window().scene().all<kui::TextPrimitive>())
            if (line->line.text() == text)
                found.push_back({line->origin.x + 4, line->origin.y + line->line_height / 2});
        std::ranges::sort(found, {}, [](const kui::Point& p) { return p.y; });
        return found;
    }
    std::vector<kui::Bounds> nodes(kui::AccessRole role, std::string_view label = {}) {
        std::vector<kui::Bounds> found;
        for (const auto& node : window().access_nodes())
            if (node.info.role == role && (label.empty() || node.info.label.view() == label))
                found.push_back(node.bounds);
        std::ranges::sort(found, {}, [](const kui::Bounds& b) { return b.top(); });
        return found;
    }
    void type(std::initializer_list<const char*> keys) {
        for (const char* key : keys)
            test_app.simulate_keystroke(handle, key);
        settle();
    }
    // The Speed row: its "Settings" control shows while the pointer is over the row.
    void open_speed_settings() {
        const auto plot = speed_plot();
        const kui::Bounds area = TelemetryPlotProbe::drawing_area(plot.read(app));
        test_app.simulate_mouse_move(handle, area.center());
        settle();
        const auto settings = texts("Settings");
        ASSERT_FALSE(settings.empty());
        click(settings.front());
    }
    kui::Entity<TelemetryPlot> speed_plot() {
        return *page->read(app).rows.at(1).plot.view.downcast<TelemetryPlot>();
    }
    saved::PersistedTelemetryPlot saved_speed_plot() {
        const auto record = page->read(app).to_persisted(app);
        return std::get<saved::PersistedTelemetryPlot>(record.rows.at(1).value);
    }
    bool settings_open() {
        const auto* open = app.try_global<OpenSettings>();
        return open && open->view.has_value();
    }
    void press(std::string_view label) {
        const auto found = nodes(kui::AccessRole::button, label);
        ASSERT_FALSE(found.empty()) << label;
        click(found.front().center());
    }
};

TEST(PlotSettingsOpening, DoneWritesTheWorkingCopysColourAndReferenceLineToThePage) {
    SettingsWindow w;
    const saved::PersistedTelemetryPlot before = w.saved_speed_plot();
    ASSERT_FALSE(before.axes.empty());
    w.open_speed_settings();
    ASSERT_TRUE(w.settings_open());
    EXPECT_FALSE(w.texts("Reference lines").empty());
    EXPECT_FALSE(w.texts("Channels").empty());
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "plot_settings_panel.png"));

    w.press("Choose color");  // the axis colour, the first picker
    w.press("Color 5");
    w.press("Add line");
    EXPECT_EQ(w.saved_speed_plot().axes[0].color_index, before.axes[0].color_index)
        << "the page sees nothing before Done";
    // The line's value is the first input after the axis's Name, Min and Max.
    const auto inputs = w.nodes(kui::AccessRole::text_input);
    ASSERT_GE(inputs.size(), 5U);
    w.click(inputs[3].center());
    w.type({"secondary-a", "1", "2", "0"});
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "plot_settings_panel_edited.png"));
    w.press("Done");

    EXPECT_FALSE(w.settings_open());
    const saved::PersistedTelemetryPlot after = w.saved_speed_plot();
    EXPECT_EQ(after.axes[0].color_index, 4U);
    ASSERT_EQ(after.axes[0].reference_lines.size(), 1U);
    EXPECT_EQ(after.axes[0].reference_lines[0].value, 120.0);
    EXPECT_EQ(after.axes[0].reference_lines[0].unit, "km/h") << "taken in the unit shown";

    w.open_speed_settings();
    ASSERT_TRUE(w.settings_open());
    EXPECT_FALSE(w.texts("120").empty()) << "shown again in km/h";
}

// The range-length readout belongs to the page's last plot row: the preview of a plot's settings
// draws the row's overlay without it, so a comparison range shows its length no more often.
TEST(PlotSettingsOpening, ThePreviewLeavesOutTheRangeLengthReadout) {
    SettingsWindow w;
    const auto cursor = w.app.global<CursorEntity>().entity;
    w.app.update(cursor, [](CursorState& state, CursorContext& cx) {
        set_comparison(state, cx, AxisRange{100.0, 300.0});
    });
    w.settle();
    const std::size_t on_page = w.texts("200.00m").size();
    ASSERT_GE(on_page, 1U) << "the page's last row shows the length";
    w.open_speed_settings();
    ASSERT_TRUE(w.settings_open());
    EXPECT_EQ(w.texts("200.00m").size(), on_page);
}

// Done reaches the page only while the root still lists it: a page taken off the window while
// its plot's panel was open (by the assistant, say) keeps its plot as it was.
TEST(PlotSettingsOpening, DoneLeavesAPageTheRootNoLongerListsAlone) {
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed);
        SettingsWindow w;
        const saved::PersistedTelemetryPlot before = w.saved_speed_plot();
        w.open_speed_settings();
        w.press("Choose color");  // the axis colour, the first picker
        w.press("Color 7");
        PageDirectory directory;
        if (listed)
            directory.pages.push_back({.page = w.page->downgrade(), .name = "Page"});
        w.app.set_global(std::move(directory));
        w.press("Done");
        EXPECT_FALSE(w.settings_open()) << "the panel closes either way";
        EXPECT_EQ(w.saved_speed_plot().axes[0].color_index == before.axes[0].color_index, !listed);
    }
}

TEST(PlotSettingsOpening, CancelLeavesThePlotAsItWasAndASecondPanelWaits) {
    SettingsWindow w;
    const saved::PersistedTelemetryPlot before = w.saved_speed_plot();
    w.open_speed_settings();
    ASSERT_TRUE(w.settings_open());
    w.press("Choose color");  // the axis colour, the first picker
    w.press("Color 7");
    const auto brake = *w.page->read(w.app).rows.at(2).plot.view.downcast<TelemetryPlot>();
    brake.read(w.app).row_actions().open_settings(w.window(), w.app);
    w.settle();
    EXPECT_EQ(w.app.global<OpenSettings>().view, before.id.bytes) << "one panel at a time";
    w.press("Cancel");
    EXPECT_FALSE(w.settings_open());
    EXPECT_EQ(w.saved_speed_plot().axes[0].color_index, before.axes[0].color_index);
    brake.read(w.app).row_actions().open_settings(w.window(), w.app);
    w.settle();
    EXPECT_EQ(w.app.global<OpenSettings>().view, brake.read(w.app).id().bytes) << "then it opens";
}

TEST(PlotSettingsOpening, ALineKeepsItsUnitWhenTheTraceShowsAnother) {
    SettingsWindow w({1400, 1300});  // tall enough to show the trace's fields unscrolled
    w.open_speed_settings();
    w.press("Add line");
    const auto inputs = w.nodes(kui::AccessRole::text_input);
    ASSERT_GE(inputs.size(), 5U);
    w.click(inputs[3].center());
    w.type({"secondary-a", "1", "0", "0"});
    ASSERT_FALSE(w.texts("Use global").empty());
    w.click(w.texts("Use global").back());
    ASSERT_FALSE(w.texts("mph").empty());
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "plot_settings_unit_choice.png"));
    w.click(w.texts("mph").back());
    EXPECT_FALSE(w.texts("62.137119").empty()) << "100 km/h read in the unit now shown";
    w.press("Done");
    const saved::PersistedTelemetryPlot after = w.saved_speed_plot();
    ASSERT_EQ(after.axes[0].reference_lines.size(), 1U);
    EXPECT_EQ(after.axes[0].reference_lines[0].value, 100.0);
    EXPECT_EQ(after.axes[0].reference_lines[0].unit, "km/h");
    EXPECT_EQ(after.axes[0].channels.at(0).display_unit_override,
              telemetry::ConcreteUnit(telemetry::SpeedUnit::MilesPerHour));
}

// A trace's display units are listed by their words where they have no symbol: the brake's
// fraction is "Unit Fraction" beside its percent sign, never an empty entry.
TEST(PlotSettingsOpening, AFractionChannelsUnitsAreListedByName) {
    SettingsWindow w({1400, 1300});
    const auto brake = *w.page->read(w.app).rows.at(2).plot.view.downcast<TelemetryPlot>();
    brake.read(w.app).row_actions().open_settings(w.window(), w.app);
    w.settle();
    ASSERT_TRUE(w.settings_open());
    ASSERT_FALSE(w.texts("Use global").empty());
    w.click(w.texts("Use global").back());
    EXPECT_FALSE(w.texts("%").empty());
    ASSERT_FALSE(w.texts("Unit Fraction").empty());
    w.click(w.texts("Unit Fraction").back());
    w.press("Done");
    const auto record = w.page->read(w.app).to_persisted(w.app);
    const auto& saved = std::get<saved::PersistedTelemetryPlot>(record.rows.at(2).value);
    EXPECT_EQ(saved.axes.at(0).channels.at(0).display_unit_override,
              telemetry::ConcreteUnit(telemetry::PercentageUnit::UnitFraction));
}

TEST(PlotSettingsOpening, DismissingTheSheetKeepsTheEditsAsDoneDoes) {
    SettingsWindow w;
    w.open_speed_settings();
    w.press("Choose color");  // the axis colour, the first picker
    w.press("Color 6");
    w.test_app.simulate_keystroke(w.handle, "escape");
    w.settle();
    EXPECT_FALSE(w.settings_open());
    EXPECT_EQ(w.saved_speed_plot().axes[0].color_index, 5U);
}

}  // namespace
}  // namespace kelvanor::desk
