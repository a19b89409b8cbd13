// The page's add dialogs on a real window: the add-row menu's "Table" entry opens the add-table
// dialog, whose "Add" places the table on the page and lets the page open a dialog again; its
// "Plot row" entry opens the add-plot dialog, whose "Add" places a plot row; a plot of a script
// channel is ready to add once its required inputs are bound, a histogram of one only when the
// script declares no inputs.

#include <gtest/gtest.h>

#include <algorithm>

#include "kelvanor-desk/page/add_dialogs.hpp"
#include "kelvanor-desk/page/add_histogram_dialog.hpp"
#include "page/page_window.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

namespace saved = application::records::workspace_document;
using telemetry::scripting::MandatoryChannel;

struct TablePage {
    testing::PageWindow w{testing::page_record(1)};

    TablePage() { install_page_add_dialogs(w.app); }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            w.test_app.run_until_parked();
            w.draw();
        }
    }
    const kui::Window::AccessNode* node(kui::AccessRole role, std::string_view label) {
        for (const auto& found : w.window.access_nodes())
            if (found.info.role == role && found.info.label.view() == label)
                return &found;
        return nullptr;
    }
    // The pointer comes to rest where it presses, as a user's does: a menu's submenu row shows
    // its submenu under it.
    void click(kui::Point at) {
        w.test_app.simulate_mouse_move(w.handle, at);
        w.test_app.simulate_mouse_down(w.handle, at);
        w.test_app.simulate_mouse_up(w.handle, at);
        settle();
    }
    bool click_node(kui::AccessRole role, std::string_view label) {
        const auto* found = node(role, label);
        if (found == nullptr)
            return false;
        click(found->bounds.center());
        return true;
    }
    bool shows(std::string_view text) {
        return std::ranges::any_of(w.window.scene().all<kui::TextPrimitive>(),
                                   [&](const auto* line) { return line->line.text() == text; });
    }
    void click_text(std::string_view text) {
        for (const kui::TextPrimitive* line : w.window.scene().all<kui::TextPrimitive>())
            if (line->line.text() == text) {
                click({line->origin.x + 4, line->origin.y + line->line_height / 2});
                return;
            }
        ADD_FAILURE() << "no text " << text;
    }
    void open_table_entry() {
        ASSERT_TRUE(w.open_add_row_menu());
        settle();
        click_text("Widget row");
        click_text("Table");
    }
    void open_plot_entry() {
        ASSERT_TRUE(w.open_add_row_menu());
        settle();
        click_text("Plot row");
    }
    std::vector<saved::PersistedTelemetryPlot> plots() {
        std::vector<saved::PersistedTelemetryPlot> found;
        for (const auto& row : w.read().to_persisted(w.app).rows)
            if (const auto* plot = std::get_if<saved::PersistedTelemetryPlot>(&row.value))
                found.push_back(*plot);
        return found;
    }
    std::size_t widget_rows() {
        const auto record = w.read().to_persisted(w.app);
        return static_cast<std::size_t>(std::ranges::count_if(record.rows, [](const auto& row) {
            return std::holds_alternative<saved::PersistedTelemetryWidgetRow>(row.value);
        }));
    }
};

TEST(PageAddDialogs, TheTableEntryOpensTheDialogAndAddPlacesTheTable) {
    TablePage t;
    t.open_table_entry();
    ASSERT_NE(t.node(kui::AccessRole::button, "Add Metric"), nullptr) << "the dialog is open";
    EXPECT_TRUE(t.w.read().add_dialog_open);
    ASSERT_TRUE(t.click_node(kui::AccessRole::button, "Add"));
    EXPECT_EQ(t.widget_rows(), 0u) << "Add stays disabled without a metric";

    ASSERT_TRUE(t.click_node(kui::AccessRole::button, "Add Metric"));
    t.click_text("Select a channel");
    t.click_text("Throttle");
    ASSERT_TRUE(t.click_node(kui::AccessRole::button, "Add"));
    EXPECT_EQ(t.node(kui::AccessRole::button, "Add Metric"), nullptr) << "the dialog closed";
    EXPECT_FALSE(t.w.read().add_dialog_open);
    const auto record = t.w.read().to_persisted(t.w.app);
    ASSERT_EQ(t.widget_rows(), 1u);
    const auto& row = std::get<saved::PersistedTelemetryWidgetRow>(record.rows.back().value);
    const auto& table =
        std::get<application::records::widgets::PersistedTableWidget>(row.widgets.at(0).value);
    ASSERT_EQ(table.metrics.size(), 1u);
    EXPECT_EQ(table.metrics[0].channel.channel,
              telemetry::scripting::Channel(MandatoryChannel::Throttle));
}

TEST(PageAddDialogs, CancellingTheDialogAddsNothingAndFreesThePage) {
    TablePage t;
    t.open_table_entry();
    EXPECT_FALSE(t.click_node(kui::AccessRole::button, "Cancel")) << "the footer holds Add alone";
    t.w.test_app.simulate_keystroke(t.w.handle, "escape");
    t.settle();
    EXPECT_FALSE(t.w.read().add_dialog_open);
    EXPECT_EQ(t.widget_rows(), 0u);
    t.open_table_entry();
    EXPECT_NE(t.node(kui::AccessRole::button, "Add Metric"), nullptr) << "it opens again";
}

// "Plot row" opens "Add Plot", whose one field is its unlabelled channel picker: with nothing
// chosen the plot starts empty, with a channel it draws that channel on an axis named after it.
TEST(PageAddDialogs, ThePlotRowEntryOpensTheAddPlotDialogAndAddPlacesAPlotRow) {
    TablePage t;
    const std::size_t before = t.plots().size();
    t.open_plot_entry();
    EXPECT_TRUE(t.w.read().add_dialog_open) << "the dialog is open";
    EXPECT_TRUE(t.shows("Select a channel"));
    EXPECT_FALSE(t.shows("Channel")) << "the picker has no label";
    ASSERT_TRUE(t.click_node(kui::AccessRole::button, "Add"));
    EXPECT_FALSE(t.w.read().add_dialog_open) << "nothing chosen is allowed";
    ASSERT_EQ(t.plots().size(), before + 1);
    ASSERT_EQ(t.plots().back().axes.size(), 1U);
    EXPECT_TRUE(t.plots().back().axes[0].channels.empty());

    t.open_plot_entry();
    t.click_text("Select a channel");
    t.click_text("Throttle");
    ASSERT_TRUE(t.click_node(kui::AccessRole::button, "Add"));
    const auto plots = t.plots();
    ASSERT_EQ(plots.size(), before + 2);
    const auto& axis = plots.back().axes.at(0);
    ASSERT_EQ(axis.channels.size(), 1U);
    EXPECT_EQ(axis.channels[0].channel, telemetry::scripting::Channel(MandatoryChannel::Throttle));
    EXPECT_TRUE(axis.channels[0].show_value);
}

// A script channel whose required input is bound to nothing keeps the plot from being added.
TEST(PageAddDialogs, APlotOfAScriptChannelWithAnUnboundInputIsNotReady) {
    const std::string source = R"luau(
return { name = "Boost", kind = "math",
    inputs = { { name = "v", kind = "channel" } },
    on_sample = function(state, sample, emit) end })luau";
    auto declaration = telemetry::scripting::parse_script_meta_cached(source, {});
    ASSERT_TRUE(declaration) << declaration.error().fmt();
    const auto definition = telemetry::scripting::ScriptedMathChannel::from_declaration(
        **declaration, source, "b.luau");
    AddPlotDialogState state;
    EXPECT_TRUE(state.is_ready());
    state.channel = telemetry::scripting::MathChannel::scripted(definition);
    EXPECT_FALSE(state.is_ready());
    state.channel = telemetry::scripting::MathChannel::scripted(definition.with_argument(
        "v", telemetry::scripting::ScriptArgBinding{
                 telemetry::scripting::Channel(MandatoryChannel::Throttle)}));
    EXPECT_TRUE(state.is_ready());
}

// A histogram draws a recorded channel: a script channel that asks for inputs keeps "Add"
// disabled even with every input bound, while a script without inputs can be added.
TEST(PageAddDialogs, AHistogramOfAScriptChannelThatDeclaresInputsCannotBeAdded) {
    const auto scripted = [](const std::string& source) {
        auto declaration = telemetry::scripting::parse_script_meta_cached(source, {});
        EXPECT_TRUE(declaration) << declaration.error().fmt();
        return telemetry::scripting::ScriptedMathChannel::from_declaration(**declaration, source,
                                                                           "b.luau");
    };
    const auto with_inputs = scripted(R"luau(
return { name = "Boost", kind = "math",
    inputs = { { name = "v", kind = "channel" }, { name = "w", kind = "channel", optional = true } },
    on_sample = function(state, sample, emit) end })luau");
    const auto without_inputs = scripted(R"luau(
return { name = "Lift", kind = "math",
    on_sample = function(state, sample, emit) end })luau");
    TablePage page;
    const auto dialog = AddHistogramDialogState::make(page.w.window, page.w.app);
    const auto ready_with = [&](ChannelChoice channel) {
        page.w.app.update(dialog,
                          [&](AddHistogramDialogState& s, kui::Context<AddHistogramDialogState>&) {
                              s.channel = std::move(channel);
                          });
        const bool ready = dialog.read(page.w.app).is_ready(page.w.app);
        EXPECT_EQ(histogram_widget_from_dialog(dialog.read(page.w.app), page.w.app).has_value(),
                  ready);
        return ready;
    };
    EXPECT_FALSE(ready_with(std::nullopt));
    EXPECT_FALSE(ready_with(telemetry::scripting::MathChannel::scripted(with_inputs)));
    EXPECT_FALSE(ready_with(telemetry::scripting::MathChannel::scripted(with_inputs.with_argument(
        "v", telemetry::scripting::ScriptArgBinding{
                 telemetry::scripting::Channel(MandatoryChannel::Throttle)}))));
    EXPECT_TRUE(ready_with(telemetry::scripting::MathChannel::scripted(without_inputs)));
    EXPECT_TRUE(ready_with(telemetry::scripting::Channel(MandatoryChannel::Throttle)));
}

}  // namespace
}  // namespace kelvanor::desk
