// The plot settings panel on a real window, on its own working copy: the traces' groups change
// their traces in the edited form (the chosen trace, no other), the point style trades the fill
// opacity for the point size, and the axis tabs add and remove axes within the plot's limits.

#include <gtest/gtest.h>

#include <algorithm>

#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/components/math_args/script_argument_sections.hpp"
#include "kelvanor-desk/plot/plot_settings_panel.hpp"
#include "support/plot_page_window.hpp"
#include "support/tab_list_probe.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "traces/real_laps_fixture.hpp"
#include "traces/trace_environment_fixture.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

namespace plot_records = application::records::plot;
using telemetry::scripting::Channel;
using telemetry::scripting::MandatoryChannel;

PersistedTelemetryPlot three_trace_plot() {
    PersistedTelemetryPlot plot;
    plot.height = 1.0F;
    plot_records::PersistedTelemetryPlotAxis axis;
    axis.name = "Pedals";
    axis.min_auto = true;
    axis.max_auto = true;
    for (MandatoryChannel channel :
         {MandatoryChannel::Throttle, MandatoryChannel::Brake, MandatoryChannel::Clutch}) {
        plot_records::PersistedTelemetryPlotChannel trace;
        trace.channel = Channel(channel);
        axis.channels.push_back(trace);
    }
    plot.axes.push_back(axis);
    return plot;
}

struct PanelWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    std::optional<kui::Entity<TelemetryPlotSettings>> panel;
    kui::WindowHandle handle;

    explicit PanelWindow(PersistedTelemetryPlot shown = three_trace_plot(),
                         std::shared_ptr<traces::TraceEnvironment> environment = nullptr) {
        testing::install_plot_state(app);
        kui::WindowOptions options;
        options.size = {900, 1400};
        handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
            panel = TelemetryPlotSettings::make(shown, environment, a);
            return kui::to_any_view(*panel);
        });
        settle();
    }
    kui::Window& window() { return test_app.window(handle); }
    const PersistedTelemetryPlot& edited() { return panel->read(app).edited(); }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    void click(kui::Point at) {
        test_app.simulate_mouse_down(handle, at);
        test_app.simulate_mouse_up(handle, at);
        settle();
    }
    std::vector<kui::Bounds> buttons(std::string_view label) {
        std::vector<kui::Bounds> found;
        for (const auto& node : window().access_nodes())
            if (node.info.role == kui::AccessRole::button && node.info.label.view() == label)
                found.push_back(node.bounds);
        std::ranges::sort(found, {}, [](const kui::Bounds& b) { return b.top(); });
        return found;
    }
    std::vector<kui::Point> texts(std::string_view text) {
        std::vector<kui::Point> found;
        for (const kui::TextPrimitive* line : window().scene().all<kui::TextPrimitive>())
            if (line->line.text() == text)
                found.push_back({line->origin.x + 4, line->origin.y + line->line_height / 2});
        std::ranges::sort(found, {}, [](const kui::Point& p) { return p.y; });
        return found;
    }
    // The same for a text cut short with an ellipsis in a narrow box: the lines it starts.
    std::vector<kui::Point> texts_starting(std::string_view start) {
        std::vector<kui::Point> found;
        for (const kui::TextPrimitive* line : window().scene().all<kui::TextPrimitive>())
            if (line->line.text().starts_with(start))
                found.push_back({line->origin.x + 4, line->origin.y + line->line_height / 2});
        std::ranges::sort(found, {}, [](const kui::Point& p) { return p.y; });
        return found;
    }
    std::vector<kui::Window::AccessNode> tabs() { return testing::tabs_left_to_right(window()); }
    std::vector<std::string> tab_labels() {
        std::vector<std::string> labels;
        for (const auto& tab : tabs())
            labels.emplace_back(tab.info.label.view());
        return labels;
    }
    std::string shown_tab() { return testing::selected_tab_label(window()); }
    // The close tile drawn on a tab, once the pointer rests on the tab.
    std::optional<kui::Point> remove_tile(const kui::Window::AccessNode& tab) {
        test_app.simulate_mouse_move(handle, tab.bounds.center());
        settle();
        return testing::remove_tile_on(window(), tab);
    }
    // Removes the axis of the shown tab through its tile.
    void remove_shown_axis() {
        for (const auto& tab : tabs())
            if (tab.info.state.selected) {
                const auto tile = remove_tile(tab);
                ASSERT_TRUE(tile) << "the shown tab has its remove tile";
                click(*tile);
                return;
            }
        ADD_FAILURE() << "a tab is shown";
    }
    std::vector<Channel> channels() {
        std::vector<Channel> out;
        for (const auto& trace : edited().axes.at(0).channels)
            out.push_back(*trace.channel);
        return out;
    }
};

TEST(PlotSettingsPanel, RemovingTheSecondOfThreeTracesKeepsTheOthersInOrder) {
    PanelWindow w;
    ASSERT_EQ(w.buttons("Remove channel").size(), 3U);
    w.click(w.buttons("Remove channel").at(1).center());
    EXPECT_EQ(w.channels(), (std::vector<Channel>{Channel(MandatoryChannel::Throttle),
                                                  Channel(MandatoryChannel::Clutch)}));
    EXPECT_EQ(w.panel->read(w.app).preview().read(w.app).axes().at(0).traces.size(), 2U)
        << "the preview follows";
}

TEST(PlotSettingsPanel, ThePointStyleShowsThePointSizeInPlaceOfTheFillOpacity) {
    PanelWindow w;
    EXPECT_EQ(w.texts("Fill opacity").size(), 3U);
    EXPECT_TRUE(w.texts("Point size").empty());
    // The second trace's line style select: its field, then its "Points" row.
    w.click(w.texts("Solid").at(1));
    w.click(w.texts("Points").back());
    EXPECT_EQ(w.edited().axes[0].channels[1].line_style, plot_records::LineStyle::Points);
    EXPECT_EQ(w.edited().axes[0].channels[0].line_style, plot_records::LineStyle::Solid);
    EXPECT_EQ(w.texts("Fill opacity").size(), 2U);
    EXPECT_EQ(w.texts("Point size").size(), 1U);
}

TEST(PlotSettingsPanel, ALookEditRestylesThePreviewsOwnTraceWithoutANewPlot) {
    PanelWindow w;
    const kui::EntityId preview = w.panel->read(w.app).preview().id();
    w.click(w.texts("Solid").at(1));
    w.click(w.texts("Points").back());
    const kui::Entity<TelemetryPlot>& now = w.panel->read(w.app).preview();
    EXPECT_EQ(now.id(), preview) << "a new look needs no new preview";
    EXPECT_EQ(now.read(w.app).axes().at(0).traces.at(1).line_style(), traces::LineStyle::Points);
    EXPECT_EQ(now.read(w.app).axes().at(0).traces.at(0).line_style(), traces::LineStyle::Solid);
}

// The drawn laps and their colouring are taken by the preview in place: another colouring
// computes nothing again, and other drawn laps compute only the laps not drawn before.
TEST(PlotSettingsPanel, TheLapsAndTheirColouringChangeThePreviewInPlace) {
    namespace wr = application::records::widgets;
    traces::test::FakeEnvironment environment;  // two of its laps selected
    const std::uint64_t not_selected = environment.enabled.size() - environment.selected.size();
    ASSERT_GT(not_selected, 0U);
    PanelWindow w(three_trace_plot(), std::shared_ptr<traces::TraceEnvironment>(
                                          &environment, [](traces::TraceEnvironment*) {}));
    const kui::Entity<TelemetryPlot> preview = w.panel->read(w.app).preview();
    const auto computed = [&] {
        std::uint64_t started = 0;
        for (const auto& trace : preview.read(w.app).axes().at(0).traces)
            started += trace.computations_started();
        return started;
    };
    const std::uint64_t before = computed();
    ASSERT_GT(before, 0U);
    (void)w.app.update(*w.panel, [](TelemetryPlotSettings& p, auto& cx) {
        p.set_color_by(wr::ColorBy::outing, cx);
    });
    w.settle();
    EXPECT_EQ(w.panel->read(w.app).preview().id(), preview.id()) << "no new preview";
    EXPECT_EQ(preview.read(w.app).to_persisted().color_by, wr::ColorBy::outing);
    EXPECT_EQ(computed(), before) << "a colouring is only a tint";

    (void)w.app.update(
        *w.panel, [](TelemetryPlotSettings& p, auto& cx) { p.set_laps(wr::DrawnLaps::all, cx); });
    w.settle();
    EXPECT_EQ(w.panel->read(w.app).preview().id(), preview.id()) << "no new preview";
    for (const auto& trace : preview.read(w.app).axes().at(0).traces)
        EXPECT_EQ(trace.laps(), traces::DrawnLaps::All);
    EXPECT_EQ(computed(), before + 3 * not_selected)
        << "each trace computes the laps it did not draw";
}

TEST(PlotSettingsPanel, ShowValueFlipsOnlyItsOwnTrace) {
    PanelWindow w;
    std::vector<kui::Bounds> switches;
    for (const auto& node : w.window().access_nodes())
        if (node.info.role == kui::AccessRole::switch_button)
            switches.push_back(node.bounds);
    std::ranges::sort(switches, {}, [](const kui::Bounds& b) { return b.top(); });
    // The axis's "Logarithmic", then each trace's "Show value".
    ASSERT_EQ(switches.size(), 4U);
    w.click(switches[3].center());
    EXPECT_TRUE(w.edited().axes[0].channels[2].show_value);
    EXPECT_FALSE(w.edited().axes[0].channels[0].show_value);
    EXPECT_FALSE(w.edited().axes[0].logarithmic);
}

TEST(PlotSettingsPanel, ASliderReleasedOnItsTrackSetsItsTracesValue) {
    PanelWindow w;
    std::vector<kui::Bounds> sliders;
    for (const auto& node : w.window().access_nodes())
        if (node.info.role == kui::AccessRole::slider)
            sliders.push_back(node.bounds);
    std::ranges::sort(sliders, {}, [](const kui::Bounds& b) { return b.top(); });
    // The thumbs, per trace: its fill opacity, then its smoothness, at their lowest.
    ASSERT_EQ(sliders.size(), 6U);
    const kui::Bounds thumb = sliders[1];
    // Far along the track (the form's control box, 200 design pixels) from the thumb at its
    // start.
    w.click({thumb.center().x + 180, thumb.center().y});
    EXPECT_GT(w.edited().axes[0].channels[0].smoothness, 0.7);
    EXPECT_EQ(w.edited().axes[0].channels[1].smoothness, 0.0) << "only its own trace";
}

// A trace loaded with a look outside the style bounds (a hand-edited workspace) still takes
// another smoothing; only an edit of the look itself is held to the bounds.
TEST(PlotSettingsPanel, ATraceLoadedWithAnOutOfBoundsLookStillTakesAnotherSmoothing) {
    PersistedTelemetryPlot plot = three_trace_plot();
    plot.axes[0].channels[0].fill_opacity = 2.0;
    PanelWindow w(plot);
    std::vector<kui::Bounds> sliders;
    for (const auto& node : w.window().access_nodes())
        if (node.info.role == kui::AccessRole::slider)
            sliders.push_back(node.bounds);
    std::ranges::sort(sliders, {}, [](const kui::Bounds& b) { return b.top(); });
    ASSERT_EQ(sliders.size(), 6U);
    // The first trace's smoothness thumb, far along its track.
    w.click({sliders[1].center().x + 180, sliders[1].center().y});
    EXPECT_GT(w.edited().axes[0].channels[0].smoothness, 0.7);
    EXPECT_EQ(w.edited().axes[0].channels[0].fill_opacity, 2.0) << "the look as loaded";

    w.app.update(*w.panel, [](TelemetryPlotSettings& p, kui::Context<TelemetryPlotSettings>& cx) {
        p.edit_channel(
            0, [](PersistedTelemetryPlotChannel& c) { c.point_radius = 20.0F; }, cx);
    });
    EXPECT_EQ(w.edited().axes[0].channels[0].point_radius, plot_records::default_point_radius)
        << "a look edited out of bounds is refused";
}

TEST(PlotSettingsPanel, AFillOpacityDragAppliesEachValueItPassesBeforeTheRelease) {
    PanelWindow w;
    std::vector<kui::Bounds> sliders;
    for (const auto& node : w.window().access_nodes())
        if (node.info.role == kui::AccessRole::slider)
            sliders.push_back(node.bounds);
    std::ranges::sort(sliders, {}, [](const kui::Bounds& b) { return b.top(); });
    ASSERT_EQ(sliders.size(), 6U);
    // The first trace's fill opacity, its thumb at the track's start.
    const kui::Point start = sliders[0].center();
    w.test_app.simulate_mouse_down(w.handle, start);
    w.test_app.simulate_mouse_move(w.handle, {start.x + 60, start.y});
    w.settle();
    const double dragged = w.edited().axes[0].channels[0].fill_opacity;
    EXPECT_GT(dragged, 0.05) << "taken while the drag goes on";
    w.test_app.simulate_mouse_move(w.handle, {start.x + 120, start.y});
    w.settle();
    const double further = w.edited().axes[0].channels[0].fill_opacity;
    EXPECT_GT(further, dragged);
    w.test_app.simulate_mouse_up(w.handle, {start.x + 120, start.y});
    w.settle();
    EXPECT_EQ(w.edited().axes[0].channels[0].fill_opacity, further);
    EXPECT_EQ(w.edited().axes[0].channels[1].fill_opacity, 0.0) << "only its own trace";
}

TEST(PlotSettingsPanel, TheAxisGridIsChosenAndClearedBackToNoGrid) {
    PanelWindow w;
    const auto grid = [&] {
        return w.panel->read(w.app).axes().at(0).read(w.app).settings().show_grid;
    };
    ASSERT_FALSE(grid());
    ASSERT_EQ(w.texts("Don't show").size(), 1U);
    w.click(w.texts("Don't show").front());
    ASSERT_FALSE(w.texts("Full Grid").empty());
    w.click(w.texts("Full Grid").back());
    EXPECT_EQ(grid(), std::optional(plot_records::ShowAxisGrid::ShowGrid));
    std::optional<kui::Point> clear;
    for (const kui::SvgPrimitive* icon : w.window().scene().all<kui::SvgPrimitive>())
        if (icon->path.view() == "icons/circle-x.svg")
            clear = icon->bounds.center();
    ASSERT_TRUE(clear) << "a chosen grid offers the clear button";
    w.click(*clear);
    EXPECT_EQ(grid(), std::nullopt);
    EXPECT_EQ(w.texts("Don't show").size(), 1U);
}

// Text typed into an axis's field that the axis has not taken (a minimum that is no number) is
// still there after another axis was shown; only the shown axis's fields are drawn.
TEST(PlotSettingsPanel, TextTypedIntoAnAxisFieldStaysWhileAnotherAxisIsShown) {
    PersistedTelemetryPlot plot = three_trace_plot();
    plot_records::PersistedTelemetryPlotAxis speed;
    speed.name = "Speed";
    plot.axes.push_back(speed);
    PanelWindow w(plot);
    const auto typed_drawn = [&] { return !w.texts_starting("abc").empty(); };
    std::vector<kui::Bounds> fields;
    for (const auto& node : w.window().access_nodes())
        if (node.info.role == kui::AccessRole::text_input)
            fields.push_back(node.bounds);
    std::ranges::sort(fields, {}, [](const kui::Bounds& b) { return b.top(); });
    ASSERT_GE(fields.size(), 2U) << "the axis's name and minimum";
    w.click(fields[1].center());
    for (const char* key : {"a", "b", "c"})
        w.test_app.simulate_keystroke(w.handle, key);
    w.settle();
    ASSERT_TRUE(typed_drawn());
    EXPECT_TRUE(w.edited().axes[0].min_auto) << "no number, nothing taken";

    w.click(w.texts("Speed").front());
    ASSERT_EQ(w.panel->read(w.app).selected_axis(), 1U);
    EXPECT_FALSE(typed_drawn()) << "the other axis's fields";
    w.click(w.texts("Pedals").front());
    ASSERT_EQ(w.panel->read(w.app).selected_axis(), 0U);
    EXPECT_TRUE(typed_drawn()) << "the first axis's minimum as typed";
}

// An edit that rebuilds the panel's axes (here a trace added) keeps the axis fields as typed,
// and what is typed next still reaches the rebuilt axis.
TEST(PlotSettingsPanel, TextTypedIntoAnAxisFieldOutlivesARebuildOfTheAxes) {
    PanelWindow w(three_trace_plot());
    std::vector<kui::Bounds> fields;
    for (const auto& node : w.window().access_nodes())
        if (node.info.role == kui::AccessRole::text_input)
            fields.push_back(node.bounds);
    std::ranges::sort(fields, {}, [](const kui::Bounds& b) { return b.top(); });
    ASSERT_GE(fields.size(), 2U) << "the axis's name and minimum";
    w.click(fields[1].center());
    for (const char* key : {"1", "2", "x"})
        w.test_app.simulate_keystroke(w.handle, key);
    w.settle();
    ASSERT_FALSE(w.texts_starting("12x").empty());
    const kui::EntityId preview = w.panel->read(w.app).preview().id();
    (void)w.app.update(*w.panel, [](TelemetryPlotSettings& p, auto& cx) { p.add_channel(cx); });
    w.settle();
    ASSERT_NE(w.panel->read(w.app).preview().id(), preview) << "the axes were rebuilt";
    EXPECT_FALSE(w.texts_starting("12x").empty()) << "the text as typed";
    w.click(fields[1].center());
    w.test_app.simulate_keystroke(w.handle, "backspace");
    w.settle();
    EXPECT_FALSE(w.edited().axes[0].min_auto);
    EXPECT_EQ(w.edited().axes[0].min, 12.0) << "the rebuilt axis takes the edit";
}

// The plot's own selects list their choices in their fixed order, whichever one is chosen.
TEST(PlotSettingsPanel, ThePlotsSelectsListTheirChoicesInOrder) {
    struct Case {
        const char* chosen;  // the select's shown choice, which opens it
        std::vector<std::string> listed;
    };
    for (const Case& c : {Case{"Selected", {"All", "Selected"}}, Case{"Lap", {"Lap", "Outing"}}}) {
        SCOPED_TRACE(c.chosen);
        PanelWindow w;
        ASSERT_FALSE(w.texts(c.chosen).empty());
        const kui::Point trigger = w.texts(c.chosen).front();
        w.click(trigger);
        std::vector<std::pair<float, std::string>> below;
        for (const std::string& item : c.listed)
            for (const kui::Point at : w.texts(item))
                if (at.y > trigger.y + 1)
                    below.emplace_back(at.y, item);
        std::ranges::sort(below);
        std::vector<std::string> listed;
        for (std::size_t i = 0; i < below.size() && i < c.listed.size(); ++i)
            listed.push_back(below[i].second);
        EXPECT_EQ(listed, c.listed);
    }
}

PersistedTelemetryPlot math_channel_plot() {
    const std::string source =
        "return { name = 'boosted', inputs = { { name = 'v', kind = 'channel' } }, "
        "on_sample = function(s, sample, emit) emit({ timestamp = sample.time, value = s.v }) end "
        "}";
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    EXPECT_TRUE(meta);
    PersistedTelemetryPlot plot = three_trace_plot();
    plot.axes[0].channels.resize(1);
    plot.axes[0].channels[0].channel = telemetry::scripting::MathChannel::scripted(
        telemetry::scripting::ScriptedMathChannel::from_declaration(**meta, source, std::nullopt));
    return plot;
}

// Binding an input makes a new channel of the trace: a display unit of a quantity the laps do
// not tell for it goes, as for a newly chosen channel.
TEST(PlotSettingsPanel, AMathChannelsInputIsBoundInItsTracesArguments) {
    PersistedTelemetryPlot plot = math_channel_plot();
    plot.axes[0].channels[0].display_unit_override =
        telemetry::ConcreteUnit(telemetry::PercentageUnit::UnitFraction);
    PanelWindow w(plot);
    // The select's placeholder is cut short in its 280 px column.
    ASSERT_FALSE(w.texts_starting("Not bound").empty()) << "its input, in the trace's arguments";
    w.click(w.texts_starting("Not bound").back());
    w.test_app.simulate_keystroke(w.handle, "r");
    w.test_app.simulate_keystroke(w.handle, "p");
    w.settle();
    ASSERT_FALSE(w.texts("RPM").empty()) << "a predefined channel is a choice of the input";
    w.click(w.texts("RPM").back());
    const auto* script = w.edited().axes[0].channels[0].channel->math()->scripted_channel();
    ASSERT_NE(script, nullptr);
    ASSERT_TRUE(script->argument("v"));
    EXPECT_EQ(*script->argument("v")->channel(), Channel(MandatoryChannel::Rpm));
    EXPECT_FALSE(w.edited().axes[0].channels[0].display_unit_override);
}

// Over two real laps, a throttle trace shown as a fraction: another channel keeps the unit only
// while the laps record it as a percentage too.
TEST(PlotSettingsPanel, AChosenChannelKeepsTheDisplayUnitOnlyWhileItsQuantityFits) {
    const telemetry::ConcreteUnit fraction(telemetry::PercentageUnit::UnitFraction);
    struct Case {
        const char* what;
        std::optional<Channel> chosen;
        bool kept;
    };
    for (const Case& c : {
             Case{"brake is a percentage too", Channel(MandatoryChannel::Brake), true},
             Case{"speed is no percentage", Channel(telemetry::scripting::BaseChannel::Speed),
                  false},
             Case{"no channel has no unit", std::nullopt, false},
         }) {
        PersistedTelemetryPlot shown = three_trace_plot();
        shown.axes[0].channels[0].display_unit_override = fraction;
        PanelWindow w(shown, std::make_shared<traces::test::FakeEnvironment>());
        w.app.update(*w.panel,
                     [&](TelemetryPlotSettings& p, kui::Context<TelemetryPlotSettings>& cx) {
                         p.choose_channel(0, c.chosen, cx);
                     });
        w.settle();
        const auto& trace = w.edited().axes.at(0).channels.at(0);
        EXPECT_EQ(trace.channel, c.chosen) << c.what;
        EXPECT_EQ(trace.display_unit_override, c.kept ? std::optional(fraction) : std::nullopt)
            << c.what;
        EXPECT_EQ(w.edited().axes[0].channels[1].channel, Channel(MandatoryChannel::Brake))
            << "the other traces stay: " << c.what;
    }
}

TEST(PlotSettingsPanel, AxesAreAddedUpToFourAndRemovedDownToNone) {
    PanelWindow w;
    for (int k = 0; k < 4; ++k)
        w.click(w.buttons("Add axis").at(0).center());
    EXPECT_EQ(w.edited().axes.size(), max_plot_axes) << "the button stops at four";
    EXPECT_EQ(w.panel->read(w.app).selected_axis(), 3U) << "a new axis is shown";
    EXPECT_FALSE(w.texts("Axis 4").empty()) << "an unnamed axis is labelled by its place";
    EXPECT_EQ(w.edited().axes[1].name, "Axis 2") << "a new axis is named for its place";
    EXPECT_EQ(w.edited().axes[3].name, "Axis 4");
    // A new axis starts with no traces: its "Channels" section offers to add the first.
    for (std::size_t added = 1; added < 4; ++added)
        EXPECT_TRUE(w.edited().axes[added].channels.empty()) << "axis " << added + 1;
    EXPECT_TRUE(w.buttons("Remove channel").empty()) << "no trace card on the shown new axis";
    EXPECT_EQ(w.buttons("Add channel").size(), 1U);
    // Removing a middle axis shows the one before it.
    w.click(w.texts("Axis 3").back());
    ASSERT_EQ(w.panel->read(w.app).selected_axis(), 2U);
    w.remove_shown_axis();
    ASSERT_EQ(w.edited().axes.size(), 3U);
    EXPECT_EQ(w.edited().axes[2].name, "Axis 4") << "the third axis went";
    EXPECT_EQ(w.panel->read(w.app).selected_axis(), 1U) << "the axis before it is shown";
    // Each removal takes the axis shown: the second, then the first, then the last one.
    for (int k = 0; k < 2; ++k)
        w.remove_shown_axis();
    ASSERT_EQ(w.edited().axes.size(), 1U);
    EXPECT_EQ(w.edited().axes[0].name, "Axis 4");
    EXPECT_EQ(w.panel->read(w.app).selected_axis(), 0U);
    w.remove_shown_axis();
    EXPECT_TRUE(w.edited().axes.empty()) << "a plot may be left with no axis";
    EXPECT_TRUE(w.panel->read(w.app).preview().read(w.app).axes().empty());
}

// The shown tab carries its "Remove axis" tile while the plot has an axis, left of "Add axis",
// which can be used while the plot has fewer than four.
TEST(PlotSettingsPanel, TheAxisControlsAreUsableWithinThePlotsAxisCount) {
    const auto add_button = [](PanelWindow& w) {
        for (const auto& node : w.window().access_nodes())
            if (node.info.role == kui::AccessRole::button && node.info.label.view() == "Add axis")
                return std::optional(node);
        return std::optional<kui::Window::AccessNode>();
    };
    PanelWindow w;
    const struct {
        std::size_t axes;
        bool add_enabled;
    } steps[] = {{1, true}, {4, false}, {3, true}, {0, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.axes);
        // A few clicks more than the way needs, in case a control does nothing.
        for (int k = 0; k < 8 && w.edited().axes.size() != step.axes; ++k) {
            if (w.edited().axes.size() > step.axes) {
                w.remove_shown_axis();
            } else if (const auto add = add_button(w)) {
                w.click(add->bounds.center());
            }
        }
        ASSERT_EQ(w.edited().axes.size(), step.axes);
        EXPECT_EQ(w.tabs().size(), step.axes) << "one tab per axis";
        const auto add = add_button(w);
        ASSERT_TRUE(add) << "Add axis is always drawn";
        EXPECT_EQ(!add->info.state.disabled, step.add_enabled);
        if (step.axes == 0)
            continue;
        const auto tile = w.remove_tile(w.tabs().back());
        ASSERT_TRUE(tile);
        EXPECT_LT(tile->x, add->bounds.left());
    }
}

// With no axis the panel shows the plot's own fields and no tab, and "Add axis" starts the plot
// again with "Axis 1".
TEST(PlotSettingsPanel, APlotWithNoAxisShowsItsFieldsAndAddsAxisOne) {
    PersistedTelemetryPlot bare = three_trace_plot();
    bare.axes.clear();
    PanelWindow w(bare);
    EXPECT_FALSE(w.texts("Laps").empty()) << "the plot's own fields";
    EXPECT_FALSE(w.texts("Color by").empty());
    EXPECT_TRUE(w.texts("Channels").empty()) << "no axis, no traces to edit";
    EXPECT_EQ(w.panel->read(w.app).selected_axis(), 0U);
    EXPECT_TRUE(w.tabs().empty()) << "no tab, so no remove tile";
    // The preview plot draws with no axis.
    kui::WindowOptions options;
    options.size = {800, 300};
    const kui::WindowHandle preview = *w.app.open_window(options, [&](kui::Window&, kui::App& a) {
        return kui::to_any_view(w.panel->read(a).preview());
    });
    w.test_app.run_until_parked();
    w.test_app.draw(preview);

    w.click(w.buttons("Add axis").at(0).center());
    ASSERT_EQ(w.edited().axes.size(), 1U);
    EXPECT_EQ(w.edited().axes[0].name, "Axis 1");
    EXPECT_EQ(w.panel->read(w.app).selected_axis(), 0U) << "the new axis is shown";
    EXPECT_EQ(w.shown_tab(), "Axis 1");
    EXPECT_FALSE(w.texts("Channels").empty());
    w.test_app.run_until_parked();
    w.test_app.draw(preview);
}

// The axes are a row of tabs, one per axis labelled by its name or its place, the shown one
// current: a click chooses a tab, and a tab's tile removes its own axis while the axis shown stays
// shown.
TEST(PlotSettingsPanel, TheAxesAreATabRowWhoseTilesRemoveTheirOwnAxis) {
    PersistedTelemetryPlot plot = three_trace_plot();
    for (const char* name : {"  ", "Speed"}) {
        plot_records::PersistedTelemetryPlotAxis axis;
        axis.name = name;
        plot.axes.push_back(axis);
    }
    PanelWindow w(plot);
    EXPECT_EQ(w.tab_labels(), (std::vector<std::string>{"Pedals", "Axis 2", "Speed"}));
    EXPECT_EQ(w.shown_tab(), "Pedals");

    w.click(w.tabs().at(1).bounds.center());
    EXPECT_EQ(w.panel->read(w.app).selected_axis(), 1U);
    EXPECT_EQ(w.shown_tab(), "Axis 2");

    const auto tile = w.remove_tile(w.tabs().at(0));
    ASSERT_TRUE(tile) << "a hovered tab shows its tile";
    w.click(*tile);
    ASSERT_EQ(w.edited().axes.size(), 2U);
    EXPECT_EQ(w.edited().axes[0].name, "  ") << "the first axis went";
    EXPECT_EQ(w.edited().axes[1].name, "Speed");
    EXPECT_EQ(w.panel->read(w.app).selected_axis(), 0U) << "the axis shown stays shown";
    EXPECT_EQ(w.tab_labels(), (std::vector<std::string>{"Axis 1", "Speed"}));
}

// A selected range of 20 m: a plot row of its own labels its length, the panel's preview never.
TEST(PlotSettingsPanel, ThePreviewNeverShowsTheRangeLengthLabel) {
    PanelWindow w;
    const traces::test::RealLaps run = traces::test::amg_laps();
    const auto outing = testing::select_recorded_laps(w.app, {run.laps[0], run.laps[1]});
    w.app.update(w.app.global<CursorEntity>().entity, [](CursorState& s, CursorContext& cx) {
        set_axis(s, cx, CursorAxis::distance);
        set_visible(s, cx, AxisRange{0, 100});
        set_comparison(s, cx, AxisRange{20, 40});
    });
    const kui::Entity<TelemetryPlot> own = TelemetryPlot::create(w.app, three_trace_plot());
    const struct {
        const char* name;
        kui::Entity<TelemetryPlot> plot;
        bool labelled;
    } cases[] = {
        {"a plot of its own", own, true},
        {"the panel's preview", w.panel->read(w.app).preview(), false},
    };
    for (const auto& c : cases) {
        kui::WindowOptions options;
        options.size = {800, 300};
        const kui::WindowHandle shown = *w.app.open_window(
            options, [&](kui::Window&, kui::App&) { return kui::to_any_view(c.plot); });
        for (int i = 0; i < 3; ++i) {
            w.test_app.run_until_parked();
            w.test_app.draw(shown);
        }
        bool labelled = false;
        for (const kui::TextPrimitive* line :
             w.test_app.window(shown).scene().all<kui::TextPrimitive>())
            labelled = labelled || line->line.text() == "20.00m";
        EXPECT_EQ(labelled, c.labelled) << c.name;
        w.app.close_window(shown);
    }
}

}  // namespace
}  // namespace kelvanor::desk
