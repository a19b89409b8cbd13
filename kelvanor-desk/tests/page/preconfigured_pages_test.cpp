/*
 * Checks the ready-made basic page and the ready-made widgets, first as saved records and then as
 * drawn. The record tests pin names, heights, widths and widget kinds, and show that two calls
 * share no identities. The window tests open the page at 1200 by 800, bring up the "Add Row"
 * button by moving the pointer near the bottom edge, and check where its menu hangs and what it
 * lists. They read the result from the access nodes and the text of the last drawn frame, so a
 * frame has to be drawn after each input.
 */
#include "kelvanor-desk/page/preconfigured_pages.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "page/page_window.hpp"
#include "support/screenshot.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace saved = application::records::workspace_document;

// The labels of everything the last frame drew.
std::vector<std::string> labels(kui::Window& window) {
    // The labels are copied into strings, so the list stays usable after the window draws another
    // frame.
    std::vector<std::string> found;
    for (const auto& node : window.access_nodes())
        found.emplace_back(node.info.label.view());
    return found;
}

// Returns the first node with that label, whatever its role, or null when there is none. The
// pointer leads into the window's own node list, so use it or copy from it before the next draw.
const kui::Window::AccessNode* find_node(kui::Window& window, std::string_view label) {
    for (const auto& node : window.access_nodes()) {
        if (node.info.label.view() == label)
            return &node;
    }
    return nullptr;
}

TEST(PreconfiguredPages, BasicTelemetryHoldsSevenPlotsAndAWidgetRow) {
    const auto page = basic_telemetry_page_record();
    EXPECT_EQ(page.name, "Basic Telemetry");
    // These widths and the heights below are compared exactly, not within a tolerance, so any
    // change to a stored share has to be made here too.
    const std::array<float, 3> widths = {36.693874F, 58.214287F, 55.285717F};
    EXPECT_EQ(page.layout.column_widths_rems, widths);
    const std::vector<std::pair<float, std::string>> plots = {{0.13057609F, "Delta T"},
                                                              {0.12854181F, "Speed"},
                                                              {0.12589717F, "Brake"},
                                                              {0.12193248F, "Throttle"},
                                                              {0.08721996F, "Steering Angle"},
                                                              {0.088609725F, "Lateral Offset"},
                                                              {0.09541073F, "Gear"}};
    ASSERT_EQ(page.rows.size(), 8U);
    for (std::size_t i = 0; i < plots.size(); ++i) {
        const auto& plot = std::get<saved::PersistedTelemetryPlot>(page.rows[i].value);
        EXPECT_EQ(plot.height, plots[i].first) << i;
        ASSERT_EQ(plot.axes.size(), 1U);
        EXPECT_EQ(plot.axes[0].name, plots[i].second);
        EXPECT_EQ(plot.axes[0].channels.size(), 1U);
    }
    const auto& lateral = std::get<saved::PersistedTelemetryPlot>(page.rows[5].value);
    EXPECT_EQ(lateral.axes[0].channels[0].point_radius, 2.25F);
    const auto& widgets = std::get<saved::PersistedTelemetryWidgetRow>(page.rows[7].value);
    EXPECT_EQ(widgets.height, 0.22181177F);
    // A widget's kind is checked by its index in the saved variant. Reordering the variant's
    // alternatives would therefore break these checks even though the page itself stayed the same.
    ASSERT_EQ(widgets.widgets.size(), 3U);
    EXPECT_EQ(widgets.widgets[0].value.index(), 5U);  // track map
    EXPECT_EQ(widgets.widgets[1].value.index(), 4U);  // scatter
    EXPECT_EQ(std::get<saved::SavedScatterWidget>(widgets.widgets[1].value).name, "G-Forces");
    EXPECT_EQ(std::get<saved::PersistedTrackMapWidget>(widgets.widgets[2].value).name, "Time-Gain");
    EXPECT_TRUE(page.column.rows.empty());
    EXPECT_TRUE(page.settings.empty());
}

// Ids are compared at each level, from page to plot to axis to channel, since a template that
// renewed the page id alone would still give two pages the same plots.
TEST(PreconfiguredPages, EveryUseHasIdentitiesOfItsOwn) {
    const auto first = basic_telemetry_page_record();
    const auto second = basic_telemetry_page_record();
    EXPECT_NE(first.id, second.id);
    const auto& a = std::get<saved::PersistedTelemetryPlot>(first.rows[0].value);
    const auto& b = std::get<saved::PersistedTelemetryPlot>(second.rows[0].value);
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a.axes[0].id, b.axes[0].id);
    EXPECT_NE(a.axes[0].channels[0].id, b.axes[0].channels[0].id);
    for (int preset : {g_forces_preset, time_gain_map_preset, best_sectors_preset}) {
        const auto widget = preconfigured_widget(preset);
        // The G-force preset is the scatter alternative, index 4, and the other two are both track
        // maps, index 5; what sets those two apart is their name and, for best sectors, the colour
        // mode checked next.
        EXPECT_EQ(widget.value.index(), preset == g_forces_preset ? 4U : 5U);
    }
    EXPECT_EQ(
        std::get<saved::PersistedTrackMapWidget>(preconfigured_widget(best_sectors_preset).value)
            .color_mode,
        saved::TrackMapColorMode::best_sectors);
}

// The three ready-made widgets carry the names the menu lists them by, and half a row each.
TEST(PreconfiguredPages, EachReadyMadeWidgetIsNamedAsItsMenuEntryAndTakesHalfARow) {
    const auto g_forces = preconfigured_widget(g_forces_preset);
    const auto& scatter = std::get<saved::SavedScatterWidget>(g_forces.value);
    EXPECT_EQ(scatter.name, "G-Forces");
    EXPECT_EQ(scatter.width, 0.5F);
    EXPECT_EQ(scatter.point_opacity, 0.089999996F);
    // The plain 7 stands beside the named presets and must also give the map called "Best
    // sectors". The time-gain map is "Time-Gain Map" here, while the one placed on the basic page
    // is named "Time-Gain".
    for (const auto& [preset, name] :
         std::vector<std::pair<int, std::string>>{{time_gain_map_preset, "Time-Gain Map"},
                                                  {best_sectors_preset, "Best sectors"},
                                                  {7, "Best sectors"}}) {
        const auto widget = preconfigured_widget(preset);
        const auto& map = std::get<saved::PersistedTrackMapWidget>(widget.value);
        EXPECT_EQ(map.name, name) << preset;
        EXPECT_EQ(map.width, 0.5F) << preset;
    }
}

TEST(PreconfiguredPages, ANewWorkspacePageIsDrawnWithItsRowsAndAddRowMenu) {
    testing::PageWindow w(basic_telemetry_page_record(), {1200, 800});
    const auto drawn = labels(w.window);
    for (const char* title : {"Delta T", "Speed", "Gear", "G-Forces", "Time-Gain", "Map"})
        EXPECT_NE(std::ranges::find(drawn, title), drawn.end()) << title;
    EXPECT_EQ(find_node(w.window, "Add Row"), nullptr)
        << "hidden until the pointer nears the bottom";
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "basic_telemetry_page.png"));

    // The window is 800 high, so y = 795 puts the pointer 5 pixels above the bottom edge, which is
    // what brings the button out.
    w.test_app.simulate_mouse_move(w.handle, {600, 795});
    w.draw();
    const auto* add_row = find_node(w.window, "Add Row");
    ASSERT_NE(add_row, nullptr);
    // Pressed near its right end, the button still hangs its menu from its own left edge.
    const kui::Bounds button = add_row->bounds;
    // The press lies 3 pixels in from the right end, so a menu hung at the pointer would start
    // near that end and miss the 24 pixel limit checked below, given a button wider than that.
    const kui::Point press{button.right() - 3, button.center().y};
    w.test_app.simulate_mouse_down(w.handle, press);
    w.test_app.simulate_mouse_up(w.handle, press);
    w.draw();
    // "Plot row", "Widget row" and "Preconfigured widgets".
    std::vector<kui::Bounds> entries;
    for (const auto& node : w.window.access_nodes())
        if (node.info.role == kui::AccessRole::menu_item)
            entries.push_back(node.bounds);
    // The count is asserted before `front` and `back` are used, as both need a list that is not
    // empty.
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_GE(entries.front().origin.x, button.origin.x);
    EXPECT_LT(entries.front().origin.x, button.origin.x + 24) << "not at the pointer";
    EXPECT_LE(entries.back().bottom(), 800.0F) << "kept inside the window";
    for (const kui::TextPrimitive* line : w.window.scene().all<kui::TextPrimitive>())
        if (line->line.text() == "Preconfigured widgets") {
            // The right edge of the longest entry's text has to stay inside the entry, which fails
            // if the menu is squeezed to the width of the button.
            EXPECT_LT(line->origin.x + line->line.width(), entries.back().right())
                << "the menu takes its own width, not the button's";
        }
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "basic_telemetry_add_row_menu.png"));
}

// A math channel of the library reaches a plot as a channel: the menu offers its three entries
// whatever the library holds.
TEST(PreconfiguredPages, TheAddRowMenuHoldsItsThreeEntriesWhileTheLibraryOffersAMathChannel) {
    testing::PageWindow w(basic_telemetry_page_record(), {1200, 800});
    MathChannelRegistry registry;
    telemetry::scripting::ScriptedMathChannel boost;
    boost.name = std::make_shared<const std::string>("boost");
    registry.math_channels.push_back({.label = "boost", .channel = boost});
    // The registry goes into the app before the menu is opened, so the menu is built while the
    // library already offers "boost".
    w.app.set_global(
        MathChannelRegistryEntity{.entity = w.app.new_entity_with(std::move(registry))});
    ASSERT_TRUE(w.open_add_row_menu());
    const auto entries = std::ranges::count_if(w.window.access_nodes(), [](const auto& node) {
        return node.info.role == kui::AccessRole::menu_item;
    });
    EXPECT_EQ(entries, 3);
    std::vector<std::string> drawn;
    for (const kui::TextPrimitive* line : w.window.scene().all<kui::TextPrimitive>())
        drawn.push_back(line->line.text());
    for (const char* entry : {"Plot row", "Widget row", "Preconfigured widgets"})
        EXPECT_NE(std::ranges::find(drawn, entry), drawn.end()) << entry;
    // The count of three alone would not show a math entry that had taken another one's place, so
    // its absence is checked by text as well.
    EXPECT_EQ(std::ranges::find(drawn, "Math channel"), drawn.end());
}

}  // namespace
}  // namespace kelvanor::desk
