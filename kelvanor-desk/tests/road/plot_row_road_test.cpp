// The road of one plot row's own controls: the pointer over the Gear plot shows its row controls,
// their "Settings" opens the plot's settings, a channel added there is drawn on the page at
// "Done", and the plot is then among those showing a trace's value.
// With the settings gone and the pointer elsewhere, the plot's controls hide again.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWindow>
#include <algorithm>

#include "kelvanor-desk/plot/trace_style_change.hpp"
#include "orsolt-ui/theme/theme_roles.hpp"
#include "road/road_views.hpp"
#include "support/telemetry_plot_probe.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

using testing::ProgramHome;
using testing::RoadProgram;

struct DrawnText {
    const kui::TextPrimitive* text;
    float opacity;
};

// Every text of a drawn scene with the opacity it is drawn at, through the layers it sits in.
void collect_drawn_texts(const kui::Scene& scene, float opacity, std::vector<DrawnText>& out) {
    for (const kui::Primitive& item : scene.items()) {
        if (const auto* text = std::get_if<kui::TextPrimitive>(&item))
            out.push_back({text, opacity});
        else if (const auto* group = std::get_if<kui::OpacityGroup>(&item); group && group->content)
            collect_drawn_texts(*group->content, opacity * group->opacity, out);
        else if (const auto* layer = std::get_if<kui::LayerPrimitive>(&item);
                 layer && layer->content)
            collect_drawn_texts(*layer->content, opacity, out);
    }
}

// The plot's row controls are shown: its "Settings" is drawn visibly inside the plot.
bool row_controls_shown(RoadProgram& program, const kui::Entity<TelemetryPlot>& plot) {
    program.settle();
    const auto bounds = plot.read(program.app()).measured_bounds();
    if (!bounds)
        return false;
    std::vector<DrawnText> texts;
    collect_drawn_texts(program.window().scene(), 1.0F, texts);
    return std::ranges::any_of(texts, [&](const DrawnText& drawn) {
        return drawn.text->line.text() == "Settings" && drawn.opacity > 0.5F &&
               bounds->contains(drawn.text->origin);
    });
}

// Whether the plot titled so shows the value of at least one of its traces.
bool shows_a_value(RoadProgram& program, std::string_view title) {
    program.settle();
    const auto plot = testing::plot_titled(program, title);
    if (!plot)
        return false;
    for (const PlotAxisTraces& axis : plot->read(program.app()).axes())
        for (const traces::ChannelTrace& trace : axis.traces)
            if (trace.show_value())
                return true;
    return false;
}

// Opens the select that shows `shown` and clicks `option` in its list: the nearest text above or
// below the select in its column (the list opens where there is room), since the page behind the
// settings shows the same words.
bool pick_in_column(RoadProgram& program, std::string_view shown, std::string_view option) {
    const kui::TextPrimitive* opener = program.find_text(shown);
    if (!opener)
        return false;
    const kui::Point at = opener->origin;
    program.click(
        QPoint(static_cast<int>(at.x + 2), static_cast<int>(at.y + opener->line_height / 2)));
    program.settle();
    const kui::TextPrimitive* nearest = nullptr;
    for (const kui::TextPrimitive* drawn : program.window().scene().all<kui::TextPrimitive>())
        if (drawn->line.text() == option && drawn->origin.y != at.y &&
            std::abs(drawn->origin.x - at.x) < 40 &&
            (!nearest || std::abs(drawn->origin.y - at.y) < std::abs(nearest->origin.y - at.y)))
            nearest = drawn;
    if (!nearest)
        return false;
    program.click(QPoint(static_cast<int>(nearest->origin.x + 2),
                         static_cast<int>(nearest->origin.y + nearest->line_height / 2)));
    program.settle();
    return true;
}

std::size_t trace_count(RoadProgram& program, const kui::Entity<TelemetryPlot>& plot) {
    std::size_t count = 0;
    for (const PlotAxisTraces& axis : plot.read(program.app()).axes())
        count += axis.traces.size();
    return count;
}

TEST(APlotRowRoad, AChannelAddedInThePlotsSettingsShowsItsValueAndTheControlsHideAfterwards) {
    ProgramHome home;
    RoadProgram program(home);
    const auto outing = testing::load_vbo_with_its_track(program);
    const auto laps = testing::laps_of(program, outing);
    ASSERT_GE(laps.size(), 2U);
    ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[0])));
    ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[1])));
    const auto gear = testing::plot_titled(program, "Gear");
    ASSERT_TRUE(gear);
    ASSERT_TRUE(program.settle_until([&] { return testing::traces_drawn(program, *gear); }));

    // The Gear trace's value is hidden, as its settings' "Show value" would hide it.
    program.app().update(*gear, [&](TelemetryPlot& plot, kui::Context<TelemetryPlot>& cx) {
        const auto id = plot.axes().front().traces.front().id();
        ASSERT_TRUE(apply_trace_style(plot, id, TraceStyleChange{.show_value = false}, cx));
    });
    EXPECT_FALSE(shows_a_value(program, "Gear"));
    EXPECT_TRUE(shows_a_value(program, "Speed"));

    // The pointer over the plot shows its controls; their "Settings" opens its settings.
    const kui::Bounds area = TelemetryPlotProbe::drawing_area(gear->read(program.app()));
    program.move(QPoint(static_cast<int>(area.left() + area.size.width * 0.5F),
                        static_cast<int>(area.top() + area.size.height * 0.5F)));
    ASSERT_TRUE(row_controls_shown(program, *gear));
    const auto plot_bounds = *gear->read(program.app()).measured_bounds();
    const kui::Window::AccessNode* settings = nullptr;
    for (const auto* button : program.nodes(kui::AccessRole::button, "Settings"))
        if (button->info.label.view() == "Settings" && plot_bounds.contains(button->bounds.origin))
            settings = button;
    ASSERT_TRUE(program.click_node(settings));
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Add channel"); }));
    program.screenshot("plot_row_1_settings");

    // The channels come last in the settings, below the axis's own fields.
    const QPoint settings_area(700, 300);
    program.wheel(settings_area, QPoint(0, -2400));
    ASSERT_TRUE(program.click_text("Add channel"));
    program.wheel(settings_area, QPoint(0, -2400));
    ASSERT_TRUE(pick_in_column(program, "Select a channel", "Speed"));
    program.screenshot("plot_row_2_channel_added");
    ASSERT_TRUE(program.click_text("Done"));
    ASSERT_TRUE(program.settle_until([&] {
        const auto plot = testing::plot_titled(program, "Gear");
        return plot && trace_count(program, *plot) == 2 && testing::traces_drawn(program, *plot);
    }));
    program.screenshot("plot_row_3_done");

    // The new trace shows its value, so the plot shows one again.
    EXPECT_TRUE(shows_a_value(program, "Gear"));

    // The pointer went from the controls to the settings and is now off every plot: the plot's
    // controls are hidden, though the settings came over the plot while the pointer was on it.
    const auto after = *testing::plot_titled(program, "Gear");
    program.move(QPoint(static_cast<int>(area.left()) - 200, static_cast<int>(area.top())));
    EXPECT_FALSE(row_controls_shown(program, after));
    program.screenshot("plot_row_4_pointer_away");
}

// A layout file dragged in lights the page for its drop, but an expanded plot is drawn alone,
// without that light over it.
TEST(APlotRowRoad, AnExpandedPlotIsNotLitByALayoutDraggedOverIt) {
    ProgramHome home;
    RoadProgram program(home);
    const auto plots = testing::page_plots(program);
    ASSERT_FALSE(plots.empty());
    const auto plot = plots.front().read(program.app()).measured_bounds();
    ASSERT_TRUE(plot);
    const QPoint over(static_cast<int>(plot->center().x), static_cast<int>(plot->center().y));
    const kui::Hsla fill = orsolt::ui::theme_drop_fill(orsolt::ui::Theme::global(program.app()));
    const auto lit = [&] {
        const kui::Point at{static_cast<float>(over.x()), static_cast<float>(over.y())};
        for (const kui::QuadPrimitive* quad : program.window().scene().all<kui::QuadPrimitive>())
            if (quad->background == fill && quad->bounds.contains(at))
                return true;
        return false;
    };
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/tmp/laps.klo")});
    for (const bool expanded : {false, true}) {
        SCOPED_TRACE(expanded ? "expanded" : "the page shown");
        if (expanded) {
            program.move(over);
            program.key(Qt::Key_F);
            ASSERT_TRUE(testing::active_page(program)->read(program.app()).selected_item);
        }
        QDragEnterEvent enter(over, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(program.qwindow(), &enter);
        program.settle();
        EXPECT_EQ(lit(), !expanded);
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(program.qwindow(), &leave);
        program.settle();
    }
}

}  // namespace
}  // namespace kelvanor::desk
