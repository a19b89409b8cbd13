// A scatter widget on the program's own window: the G-forces widget of the basic page,
// opened in its settings panel from its header, and changed there as a person changes it, each
// change reaching the widget at once.

#include <gtest/gtest.h>

#include <variant>

#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_view.hpp"
#include "road/road_views.hpp"

namespace kelvanor::desk {
namespace {

using testing::ProgramHome;
using testing::RoadProgram;
using SavedScatter = application::records::widgets::SavedScatterWidget;

std::optional<kui::Entity<TelemetryWidget>> first_scatter(RoadProgram& program) {
    const auto page = testing::active_page(program);
    if (!page)
        return std::nullopt;
    for (const PageRow& row : page->read(program.app()).rows)
        if (row.kind == RowKind::Widgets && row.widgets)
            for (const auto& widget : row.widgets->read(program.app()).widgets)
                if (std::holds_alternative<SavedScatter>(widget.read(program.app()).saved.value))
                    return widget;
    return std::nullopt;
}

const SavedScatter& scatter_of(RoadProgram& program, const kui::Entity<TelemetryWidget>& widget) {
    return std::get<SavedScatter>(widget.read(program.app()).saved.value);
}

QPoint centre(const kui::Bounds& b) {
    return {static_cast<int>(b.left() + b.size.width / 2),
            static_cast<int>(b.top() + b.size.height / 2)};
}

// The select drawn on the row of `label`: the text right of the label on its line.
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

TEST(AScatterWidgetOnTheProgramsWindow, ItsSettingsPanelEditsACopyThatDoneGivesTheWidget) {
    ProgramHome home;
    RoadProgram program(home);
    const auto outing = testing::load_vbo_with_its_track(program);
    const auto laps = testing::laps_of(program, outing);
    ASSERT_GE(laps.size(), 2U);
    ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[0])));
    ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[1])));

    const auto widget = first_scatter(program);
    ASSERT_TRUE(widget) << "the page's G-forces widget is a scatter";
    program.screenshot("scatter_1_on_the_page");

    // The header's buttons show while the pointer is over the widget.
    const auto content = widget->read(program.app()).content;
    ASSERT_TRUE(content);
    const auto scatter = content->downcast<widgets::ScatterView>();
    ASSERT_TRUE(scatter);
    const auto card = scatter->read(program.app()).plot_area();
    ASSERT_GT(card.size.width, 50.0F);
    program.move(centre(card));
    program.settle();
    const auto in_header = [&](kui::AccessRole role, std::string_view label) {
        const kui::Window::AccessNode* found = nullptr;
        for (const auto* node : program.nodes(role, label))
            if (node->bounds.left() >= card.left() - 40 &&
                node->bounds.right() <= card.right() + 40 &&
                node->bounds.top() >= card.top() - 80 && node->bounds.bottom() <= card.top())
                found = node;
        return found;
    };
    // A header too narrow for every action folds them into one menu.
    const kui::Window::AccessNode* settings = in_header(kui::AccessRole::button, "Settings");
    if (!settings) {
        const auto* menu = in_header(kui::AccessRole::button, "Widget actions");
        ASSERT_TRUE(menu) << "the scatter's header offers its actions";
        ASSERT_TRUE(program.click_node(menu));
        program.settle();
        // The menu's rows carry no names of their own: the one that reads "Settings".
        const auto texts = program.window().scene().all<kui::TextPrimitive>();
        for (const auto& node : program.window().access_nodes())
            if (node.info.role == kui::AccessRole::menu_item)
                for (const kui::TextPrimitive* text : texts)
                    if (text->line.text() == "Settings" && node.bounds.contains(text->origin))
                        settings = &node;
        ASSERT_TRUE(settings) << "the actions menu offers the settings";
    }
    ASSERT_TRUE(program.click_node(settings));
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Aspect ratio"); }));
    for (const char* section : {"Display", "Points", "X axis", "Opacity", "Current marker radius"})
        EXPECT_TRUE(program.shows_text(section)) << section;
    program.screenshot("scatter_2_settings_open");

    // "Laps": Selected -> All, chosen with the keyboard in the opened list.
    const auto laps_select = value_beside(program, "Laps", "Selected");
    ASSERT_TRUE(laps_select);
    program.click(*laps_select);
    program.settle();
    ASSERT_TRUE(program.click_text("All"));
    program.settle();
    EXPECT_EQ(scatter_of(program, *widget).laps, application::records::widgets::DrawnLaps::selected)
        << "the panel edits its own copy: the page's widget waits for Done";

    // A second Y axis from the tab list, then it is removed again from its tab.
    // The tab list lies below the X axis: the wheel over the panel scrolls down to it.
    program.wheel(*laps_select, QPoint(0, -2400));
    program.settle();
    const std::size_t axes_before = scatter_of(program, *widget).y_axes.size();
    const auto add = program.nodes(kui::AccessRole::button, "Add axis");
    ASSERT_FALSE(add.empty());
    ASSERT_TRUE(program.click_node(add.front()));
    program.settle();
    EXPECT_EQ(program.nodes(kui::AccessRole::tab, "Y axis").size(), axes_before + 1);
    program.screenshot("scatter_3_second_y_axis");
    // Each axis's channel fields follow its axis rows.
    for (const char* row : {"Channel", "Display unit", "Smoothness"})
        EXPECT_TRUE(program.shows_text(row)) << row;

    // The second axis's tile removes it again; one axis left shows no tile to remove it.
    const auto tabs = program.nodes(kui::AccessRole::tab, "Y axis 2");
    ASSERT_EQ(tabs.size(), 1U);
    const kui::Bounds tab = tabs.front()->bounds;
    std::optional<QPoint> tile;
    for (const auto* svg : program.window().scene().all<kui::SvgPrimitive>())
        if (svg->path.view() == "icons/figma-close.svg" && svg->bounds.left() > tab.left() &&
            svg->bounds.right() <= tab.right())
            tile = centre(svg->bounds);
    ASSERT_TRUE(tile);
    program.click(*tile);
    program.settle();
    EXPECT_EQ(program.nodes(kui::AccessRole::tab, "Y axis").size(), axes_before);

    // Done gives the widget what was changed.
    ASSERT_TRUE(program.click_text("Done"));
    program.settle();
    EXPECT_FALSE(program.shows_text("Current marker radius")) << "the panel closed";
    EXPECT_EQ(scatter_of(program, *widget).laps, application::records::widgets::DrawnLaps::all);
    EXPECT_EQ(scatter_of(program, *widget).y_axes.size(), axes_before);
}

}  // namespace
}  // namespace kelvanor::desk
