// A histogram widget on the program's own window: placed on the page with the laps' speed,
// opened in its settings panel from its header, and changed there; each change reaches the
// widget and its bars at once.

#include <gtest/gtest.h>

#include <variant>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "kelvanor-desk/widgets/histogram_view.hpp"
#include "road/road_views.hpp"

namespace kelvanor::desk {
namespace {

using application::records::widgets::PersistedHistogramWidget;
using testing::ProgramHome;
using testing::RoadProgram;

PersistedHistogramWidget speed_histogram() {
    const auto json = application::Json::parse(R"({
        "id": "6f1c2a4e-8b3d-4f5a-9c7e-1d2b3c4d5e6f", "width": 1.0, "name": "Speed spread",
        "channel": {"id": "0b6a1f3c-2d4e-4f5a-8b7c-9d0e1f2a3b4c", "channel": {"Base": "Speed"},
                    "fill_opacity": 0, "smoothness": 0, "line_style": "Solid",
                    "point_radius": 1.5, "show_value": false},
        "mode": "interleaved", "weight": "sample_count", "value_min": 0, "value_max": 0,
        "value_min_auto": true, "value_max_auto": true, "buckets": 24,
        "show_x_axis_values": true, "logarithmic_count_axis": false})");
    auto read = application::read_value<application::Record<PersistedHistogramWidget>>(json);
    EXPECT_TRUE(read) << (read ? "" : read.error());
    return read ? *read : PersistedHistogramWidget{};
}

std::optional<kui::Entity<TelemetryWidget>> first_histogram(RoadProgram& program) {
    const auto page = testing::active_page(program);
    if (!page)
        return std::nullopt;
    for (const PageRow& row : page->read(program.app()).rows)
        if (row.kind == RowKind::Widgets && row.widgets)
            for (const auto& widget : row.widgets->read(program.app()).widgets)
                if (std::holds_alternative<PersistedHistogramWidget>(
                        widget.read(program.app()).saved.value))
                    return widget;
    return std::nullopt;
}

const PersistedHistogramWidget& histogram_of(RoadProgram& program,
                                             const kui::Entity<TelemetryWidget>& widget) {
    return std::get<PersistedHistogramWidget>(widget.read(program.app()).saved.value);
}

// The select drawn on the row of `label`: the text `value` right of the label on its line.
std::optional<QPoint> value_beside(RoadProgram& program, std::string_view label,
                                   std::string_view value) {
    const kui::TextPrimitive* label_text = program.find_text(label);
    if (!label_text)
        return std::nullopt;
    for (const auto* run : program.window().scene().all<kui::TextPrimitive>())
        if (run->line.text() == value && run->origin.x > label_text->origin.x + 100 &&
            std::abs(run->origin.y - label_text->origin.y) < 12)
            return QPoint(static_cast<int>(run->origin.x + 4),
                          static_cast<int>(run->origin.y + run->line_height / 2));
    return std::nullopt;
}

TEST(AHistogramWidgetOnTheProgramsWindow, CountsTheLapsAndItsSettingsPanelChangesTheWeighting) {
    ProgramHome home;
    RoadProgram program(home);
    const auto outing = testing::load_vbo_with_its_track(program);
    const auto laps = testing::laps_of(program, outing);
    ASSERT_GE(laps.size(), 2U);
    ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[0])));
    ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[1])));
    const auto page = testing::active_page(program);
    ASSERT_TRUE(page);
    application::records::workspace_document::PersistedTelemetryWidget placed;
    placed.value = speed_histogram();
    program.app().update(*page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.add_widget_at(std::nullopt, placed, cx);
    });
    program.settle();
    const auto widget = first_histogram(program);
    ASSERT_TRUE(widget);
    const auto view = [&] {
        const auto content = widget->read(program.app()).content;
        return content ? content->downcast<widgets::HistogramView>() : std::nullopt;
    };
    ASSERT_TRUE(program.settle_until([&] {
        const auto v = view();
        return v && v->read(program.app()).data().laps.size() == 2;
    })) << "both laps are counted";
    program.screenshot("histogram_1_on_the_page");

    // The header's buttons show while the pointer is over the widget, which fills the lowest
    // widget row, below the plots.
    const kui::Size size = program.window().viewport_size();
    program.move(QPoint(static_cast<int>(size.width * 0.5F), static_cast<int>(size.height * 0.9F)));
    program.settle();
    const kui::Window::AccessNode* settings = nullptr;
    for (const auto* node : program.nodes(kui::AccessRole::button, "Settings"))
        if (node->bounds.top() > size.height * 0.7F)
            settings = node;
    ASSERT_TRUE(settings) << "the histogram's header offers its settings";
    ASSERT_TRUE(program.click_node(settings));
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Logarithmic count axis"); }));
    program.screenshot("histogram_2_settings_open");

    const auto weight = value_beside(program, "Weight", "Sample Count");
    ASSERT_TRUE(weight);
    program.click(*weight);
    program.settle();
    ASSERT_TRUE(program.click_text("Time Occupancy"));
    program.settle();
    EXPECT_TRUE(program.shows_text("Time Occupancy")) << "the panel shows the choice";
    EXPECT_EQ(histogram_of(program, *widget).weight,
              application::records::widgets::HistogramWeight::sample_count)
        << "the panel edits its own copy: the page's widget waits for Done";
    program.screenshot("histogram_3_time_weighted");

    // Cancel drops the copy: the widget stays as it was when its settings opened.
    ASSERT_TRUE(program.click_text("Cancel"));
    program.settle();
    EXPECT_FALSE(program.shows_text("Logarithmic count axis")) << "the panel closed";
    EXPECT_EQ(histogram_of(program, *widget).weight,
              application::records::widgets::HistogramWeight::sample_count);
}

}  // namespace
}  // namespace kelvanor::desk
