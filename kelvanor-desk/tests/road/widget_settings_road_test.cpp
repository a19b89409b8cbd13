// The road of the lap table's and the stint widget's settings: a VBO of a real logger opened with
// its two laps selected, a table and a stint widget on the page, each one's settings opened from
// its header's "Settings" button and changed there; the widget follows each change at once, and
// the next start brings the changed widgets back with the workspace.

#include <gtest/gtest.h>

#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "kelvanor-desk/widgets/stint/stint_view.hpp"
#include "kelvanor-desk/widgets/table/table_view.hpp"
#include "road/road_views.hpp"

namespace kelvanor::desk {
namespace {

using testing::page_widget_entities;
using testing::ProgramHome;
using testing::RoadProgram;
using testing::widget_card;
using testing::widget_view;
namespace saved = application::records::workspace_document;
namespace wr = application::records::widgets;

telemetry::scripting::Channel speed() {
    return telemetry::scripting::Channel(telemetry::scripting::BaseChannel::Speed);
}

saved::PersistedTelemetryWidget speed_table() {
    wr::PersistedTableWidget table;
    table.name = "Laps";
    wr::PersistedTableMetric metric;
    metric.channel.channel = speed();
    metric.aggregations = {{wr::AggregationKind::mean}};
    table.metrics.push_back(std::move(metric));
    return {std::move(table)};
}

saved::PersistedTelemetryWidget speed_stint() {
    wr::PersistedStintWidget stint;
    stint.name = "Stint";
    wr::PersistedStintAxis axis;
    axis.axis.name = "Speed";
    wr::PersistedStintChannel channel;
    channel.channel.channel = speed();
    axis.channels.push_back(std::move(channel));
    stint.axes.push_back(std::move(axis));
    return {std::move(stint)};
}

template <class Saved>
std::optional<Saved> saved_widget(RoadProgram& program) {
    for (const auto& widget : page_widget_entities(program))
        if (const auto* form = std::get_if<Saved>(&widget.read(program.app()).saved.value))
            return *form;
    return std::nullopt;
}

// Moves the pointer over the widget, so that its header shows its actions, and presses its
// "Settings".
bool open_settings_of(RoadProgram& program, std::string_view title) {
    program.settle();
    const auto* card = widget_card(program, title);
    if (!card)
        return false;
    const kui::Bounds bounds = card->bounds;
    program.move(QPoint(static_cast<int>(bounds.origin.x + bounds.size.width / 2),
                        static_cast<int>(bounds.origin.y + bounds.size.height / 2)));
    program.settle();
    for (const auto* button : program.nodes(kui::AccessRole::button, "Settings"))
        if (button->info.label.view() == "Settings" && bounds.contains(button->bounds.origin))
            return program.click_node(button);
    return false;
}

// Finds or presses the button labelled `label`; a tab list's add action is an icon without text.
bool has_button(RoadProgram& program, std::string_view label) {
    return !program.nodes(kui::AccessRole::button, label).empty();
}
bool press_button(RoadProgram& program, std::string_view label) {
    const auto found = program.nodes(kui::AccessRole::button, label);
    return !found.empty() && program.click_node(found.front());
}

// Opens the select that shows `shown` and clicks `option` in its list: the nearest text below the
// select in its column, since the page behind the dialog may show the same words.
bool choose(RoadProgram& program, std::string_view shown, std::string_view option) {
    const kui::TextPrimitive* opener = program.find_text(shown);
    if (!opener)
        return false;
    const kui::Point at = opener->origin;
    program.click(
        QPoint(static_cast<int>(at.x + 2), static_cast<int>(at.y + opener->line_height / 2)));
    program.settle();
    const kui::TextPrimitive* nearest = nullptr;
    for (const kui::TextPrimitive* drawn : program.window().scene().all<kui::TextPrimitive>())
        if (drawn->line.text() == option && drawn->origin.y > at.y &&
            std::abs(drawn->origin.x - at.x) < 40 &&
            (!nearest || drawn->origin.y < nearest->origin.y))
            nearest = drawn;
    if (!nearest)
        return false;
    program.click(QPoint(static_cast<int>(nearest->origin.x + 2),
                         static_cast<int>(nearest->origin.y + nearest->line_height / 2)));
    program.settle();
    return true;
}

TEST(AWidgetSettingsRoad, TheTablesAndTheStintsSettingsChangeThemAndComeBackWithTheWorkspace) {
    ProgramHome home;
    {
        RoadProgram program(home);
        const auto outing = testing::load_vbo_with_its_track(program);
        const auto laps = testing::laps_of(program, outing);
        ASSERT_GE(laps.size(), 2U);
        ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[0])));
        ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[1])));
        auto page = *testing::active_page(program);
        program.app().update(page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
            p.add_widget_at(std::nullopt, speed_table(), cx);
        });
        program.settle();
        const auto anchor = page_widget_entities(program).back().id();
        program.app().update(page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
            p.add_widget_at(anchor, speed_stint(), cx);
        });
        ASSERT_TRUE(program.settle_until([&] {
            const auto table = widget_view<widgets::TableView>(program);
            return table && table->read(program.app()).prepared() &&
                   table->read(program.app()).prepared()->members.size() == 2;
        }));
        program.screenshot("widgets_1_added");

        // The table: a second metric, added in its settings, becomes a column of the preview at
        // once, and of the page's table at Done.
        ASSERT_TRUE(open_settings_of(program, "Laps"));
        ASSERT_TRUE(program.settle_until([&] { return has_button(program, "Add metric"); }));
        program.screenshot("widgets_2_table_settings");
        ASSERT_TRUE(press_button(program, "Add metric"));
        program.settle();
        EXPECT_TRUE(program.shows_text("Current")) << "the new metric's chip";
        EXPECT_EQ(saved_widget<wr::PersistedTableWidget>(program)->metrics.size(), 1U)
            << "the panel edits its own copy";
        ASSERT_TRUE(choose(program, "Select a channel", "Speed"));
        program.screenshot("widgets_3_table_metric_added");
        // Its display unit, below the fold of the settings area: the column follows in miles
        // per hour.
        program.wheel(QPoint(700, 300), QPoint(0, -480));
        program.settle();
        program.screenshot("widgets_3_table_scrolled");
        ASSERT_TRUE(choose(program, "Use global", "mph"));
        EXPECT_TRUE(program.settle_until([&] { return program.shows_text("Speed (mph)"); }));
        program.screenshot("widgets_3_table_unit");
        ASSERT_TRUE(program.click_text("Done"));
        program.settle();
        const auto table = *saved_widget<wr::PersistedTableWidget>(program);
        ASSERT_EQ(table.metrics.size(), 2U);
        ASSERT_TRUE(table.metrics[1].channel.channel);
        EXPECT_EQ(*table.metrics[1].channel.channel, speed());
        EXPECT_TRUE(table.metrics[1].channel.display_unit_override.has_value());

        // Cancel drops what the panel changed.
        ASSERT_TRUE(open_settings_of(program, "Laps"));
        ASSERT_TRUE(program.settle_until([&] { return has_button(program, "Add metric"); }));
        ASSERT_TRUE(press_button(program, "Add metric"));
        program.settle();
        ASSERT_TRUE(program.click_text("Cancel"));
        ASSERT_TRUE(program.settle_until(
            [&] { return saved_widget<wr::PersistedTableWidget>(program)->metrics.size() == 2; }));

        // The stint: a second axis with its channel, and the per-lap view.
        ASSERT_TRUE(open_settings_of(program, "Stint"));
        ASSERT_TRUE(program.settle_until([&] { return has_button(program, "Add axis"); }));
        program.screenshot("widgets_4_stint_settings");
        ASSERT_TRUE(press_button(program, "Add axis"));
        program.settle();
        EXPECT_TRUE(program.shows_text("Axis 2"));
        ASSERT_TRUE(choose(program, "Trace", "Per lap"));
        program.screenshot("widgets_5_stint_per_lap");
        ASSERT_TRUE(program.click_text("Done"));
        program.settle();
        ASSERT_EQ(saved_widget<wr::PersistedStintWidget>(program)->axes.size(), 2U);
        EXPECT_EQ(saved_widget<wr::PersistedStintWidget>(program)->show, wr::StintShow::per_lap);
        // The panel's changes are one step of the workspace history.
        program.key(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(program.settle_until([&] {
            return saved_widget<wr::PersistedStintWidget>(program)->axes.size() == 1;
        })) << "undo takes back the stint's panel";
        EXPECT_EQ(saved_widget<wr::PersistedStintWidget>(program)->show, wr::StintShow::trace);
        program.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(program.settle_until([&] {
            return saved_widget<wr::PersistedStintWidget>(program)->axes.size() == 2;
        })) << "redo brings it back";
        program.screenshot("widgets_6_changed");
    }  // the window is closed and the workspace kept

    RoadProgram second(home);
    ASSERT_TRUE(second.settle_until(
        [&] { return saved_widget<wr::PersistedStintWidget>(second).has_value(); }));
    const auto table = saved_widget<wr::PersistedTableWidget>(second);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->metrics.size(), 2U);
    EXPECT_TRUE(table->metrics[1].channel.display_unit_override);
    const auto stint = saved_widget<wr::PersistedStintWidget>(second);
    ASSERT_TRUE(stint);
    EXPECT_EQ(stint->axes.size(), 2U);
    EXPECT_EQ(stint->show, wr::StintShow::per_lap);
    second.screenshot("widgets_7_after_restart");
}

}  // namespace
}  // namespace kelvanor::desk
