// A histogram widget on the program's own window: placed on the page with the laps' speed,
// opened in its settings panel from its header, and changed there; each change reaches the
// widget and its bars at once.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <variant>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "kelvanor-desk/widgets/histogram/histogram_view.hpp"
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
    auto read = application::read_value<application::Record<PersistedHistogramWidget>>(Json(json));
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

// Places the speed histogram on the page with two laps selected, waits until both are counted
// and opens its settings panel from its header, as a person does.
std::optional<kui::Entity<TelemetryWidget>> histogram_with_settings_open(RoadProgram& program) {
    const auto outing = testing::load_vbo_with_its_track(program);
    const auto laps = testing::laps_of(program, outing);
    EXPECT_GE(laps.size(), 2U);
    if (laps.size() < 2)
        return std::nullopt;
    EXPECT_TRUE(program.click_node(testing::lap_row(program, laps[0])));
    EXPECT_TRUE(program.click_node(testing::lap_row(program, laps[1])));
    const auto page = testing::active_page(program);
    if (!page)
        return std::nullopt;
    application::records::workspace_document::PersistedTelemetryWidget placed;
    placed.value = speed_histogram();
    program.app().update(*page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.add_widget_at(std::nullopt, placed, cx);
    });
    program.settle();
    const auto widget = first_histogram(program);
    if (!widget)
        return std::nullopt;
    const auto view = [&] {
        const auto content = widget->read(program.app()).content;
        return content ? content->downcast<widgets::HistogramView>() : std::nullopt;
    };
    EXPECT_TRUE(program.settle_until([&] {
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
    EXPECT_TRUE(settings) << "the histogram's header offers its settings";
    if (!settings || !program.click_node(settings))
        return std::nullopt;
    EXPECT_TRUE(program.settle_until([&] { return program.shows_text("Logarithmic count axis"); }));
    return widget;
}

// The text input on the row of `label`, right of it.
const kui::Window::AccessNode* input_beside(RoadProgram& program, std::string_view label) {
    const kui::TextPrimitive* label_text = program.find_text(label);
    if (!label_text)
        return nullptr;
    const float middle = label_text->origin.y + label_text->line_height / 2;
    for (const auto* node : program.nodes(kui::AccessRole::text_input, ""))
        if (node->bounds.left() > label_text->origin.x + 100 &&
            std::abs(node->bounds.center().y - middle) < 16)
            return node;
    return nullptr;
}

// The bars of the settings dialog's preview: the filled rectangles in the dialog above its
// buttons that stand on one line, the chart's base.
std::size_t preview_bars(RoadProgram& program) {
    program.settle();
    const auto dialogs = program.nodes(kui::AccessRole::dialog, "");
    const auto done = program.nodes(kui::AccessRole::button, "Done");
    if (dialogs.empty() || done.empty())
        return 0;
    const kui::Bounds frame = dialogs.back()->bounds;
    std::map<int, std::size_t> standing_on;
    for (const kui::QuadPrimitive* quad : program.window().scene().all<kui::QuadPrimitive>())
        if (quad->background && quad->bounds.size.height > 2 &&
            frame.contains(quad->bounds.origin) &&
            quad->bounds.bottom() < done.front()->bounds.top())
            ++standing_on[static_cast<int>(std::lround(quad->bounds.bottom()))];
    std::size_t most = 0;
    for (const auto& [base, count] : standing_on)
        most = std::max(most, count);
    return most;
}

TEST(AHistogramWidgetOnTheProgramsWindow, CountsTheLapsAndItsSettingsPanelChangesTheWeighting) {
    ProgramHome home;
    RoadProgram program(home);
    const auto widget = histogram_with_settings_open(program);
    ASSERT_TRUE(widget);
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

// The bounds' fields are wide enough to show what is typed, and the preview follows each edit
// of the panel at once, while the page's widget waits for Done.
TEST(AHistogramWidgetOnTheProgramsWindow, ItsSettingsPanelShowsTypedBoundsAndPreviewsTheBuckets) {
    ProgramHome home;
    RoadProgram program(home);
    const auto widget = histogram_with_settings_open(program);
    ASSERT_TRUE(widget);
    // The editor stands above the preview: its Histogram section is scrolled into view.
    const kui::TextPrimitive* display = program.find_text("Display");
    ASSERT_TRUE(display);
    program.wheel(QPoint(static_cast<int>(display->origin.x) + 200,
                         static_cast<int>(display->origin.y) + 100),
                  QPoint(0, -360));
    const auto* buckets = input_beside(program, "Buckets");
    ASSERT_TRUE(buckets);
    for (const char* bound : {"Min", "Max"}) {
        const auto* field = input_beside(program, bound);
        ASSERT_TRUE(field) << bound;
        EXPECT_GE(field->bounds.size.width, buckets->bounds.size.width * 0.6F)
            << bound << " takes the row's room beside its unit";
    }
    const auto* minimum = input_beside(program, "Min");
    ASSERT_TRUE(program.click_node(minimum));
    program.type("47.5");
    program.screenshot("histogram_4_bound_typed");
    const kui::TextPrimitive* typed = program.find_text("47.5");
    ASSERT_TRUE(typed) << "the typed bound is drawn";
    minimum = input_beside(program, "Min");
    ASSERT_TRUE(minimum);
    EXPECT_LE(typed->origin.x + typed->line.width(), minimum->bounds.right()) << "inside its field";

    const std::size_t before = preview_bars(program);
    ASSERT_TRUE(program.click_node(input_beside(program, "Buckets")));
    program.key(Qt::Key_A, Qt::ControlModifier);
    program.type("6");
    program.screenshot("histogram_4_six_buckets");
    // Two laps interleaved: up to 24 bars each before, at most 6 each now.
    EXPECT_GT(before, 12U);
    EXPECT_LE(preview_bars(program), 12U) << "the preview draws six buckets";
    EXPECT_EQ(histogram_of(program, *widget).buckets, 24U) << "the page's widget waits for Done";
    ASSERT_TRUE(program.click_text("Done"));
    program.settle();
    EXPECT_EQ(histogram_of(program, *widget).buckets, 6U);
    EXPECT_EQ(histogram_of(program, *widget).value_min, 47.5);
}

}  // namespace
}  // namespace kelvanor::desk
