// The body of the add-table dialog on a real window: metrics added and removed by their
// buttons keep their keys, while their numbers follow their positions.

#include <gtest/gtest.h>

#include <algorithm>

#include "kelvanor-desk/page/add_table_dialog.hpp"
#include "orsolt-ui/init.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/test_app.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::scripting::BaseChannel;

struct DialogWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    std::optional<kui::Entity<AddTableDialogState>> dialog;
    kui::WindowHandle handle;

    DialogWindow() {
        orsolt::ui::init(app);
        kui::WindowOptions options;
        options.size = {600, 900};
        handle = *app.open_window(options, [&](kui::Window& window, kui::App& a) {
            dialog = AddTableDialogState::make(window, a);
            return kui::to_any_view(*dialog);
        });
        settle();
    }
    kui::Window& window() { return test_app.window(handle); }
    const AddTableDialogState& state() { return dialog->read(app); }
    void settle() {
        for (int i = 0; i < 2; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    std::vector<kui::Bounds> buttons(std::string_view label) {
        std::vector<kui::Bounds> found;
        for (const auto& node : window().access_nodes())
            if (node.info.role == kui::AccessRole::button && node.info.label.view() == label)
                found.push_back(node.bounds);
        std::ranges::sort(found, {}, [](const kui::Bounds& b) { return b.top(); });
        return found;
    }
    void click(const kui::Bounds& b) {
        const kui::Point centre{b.left() + b.size.width / 2, b.top() + b.size.height / 2};
        test_app.simulate_mouse_down(handle, centre);
        test_app.simulate_mouse_up(handle, centre);
        settle();
    }
    std::vector<std::uint64_t> keys() {
        std::vector<std::uint64_t> out;
        for (const TableMetricEntry& entry : state().metrics)
            out.push_back(entry.key);
        return out;
    }
    std::vector<std::string> metric_labels() {
        std::vector<std::pair<float, std::string>> found;
        for (const kui::TextPrimitive* line : window().scene().all<kui::TextPrimitive>())
            if (std::string text(line->line.text()); text.starts_with("Metric "))
                found.emplace_back(line->origin.y, text);
        std::ranges::sort(found);
        std::vector<std::string> out;
        for (auto& [y, text] : found)
            out.push_back(text);
        return out;
    }
};

TEST(AddTableDialog, MetricsKeepTheirKeysWhileTheirNumbersFollowTheirPlaces) {
    DialogWindow w;
    for (int k = 0; k < 3; ++k)
        w.click(w.buttons("Add Metric").at(0));
    EXPECT_EQ(w.keys(), (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(w.metric_labels(), (std::vector<std::string>{"Metric 1", "Metric 2", "Metric 3"}));

    w.click(w.buttons("Remove Metric").at(1));
    EXPECT_EQ(w.keys(), (std::vector<std::uint64_t>{0, 2}));
    EXPECT_EQ(w.metric_labels(), (std::vector<std::string>{"Metric 1", "Metric 2"}));
    w.click(w.buttons("Add Metric").at(0));
    EXPECT_EQ(w.keys(), (std::vector<std::uint64_t>{0, 2, 3})) << "a key is never reused";
    EXPECT_EQ(w.state().metrics.back().aggregation,
              AggregationValue{telemetry::Aggregation::Current});
    EXPECT_FALSE(w.state().metrics.back().channel);
}

TEST(AddTableDialog, ChoicesThatChangeNothingDoNotNotify) {
    DialogWindow w;
    w.click(w.buttons("Add Metric").at(0));
    int notified = 0;
    auto watched = w.app.observe(*w.dialog, [&](const auto&, kui::App&) { ++notified; });
    const auto choose = [&](std::optional<telemetry::scripting::Channel> channel) {
        w.app.update(*w.dialog, [&](AddTableDialogState& s, kui::Context<AddTableDialogState>& cx) {
            s.choose_channel(0, channel, w.window(), cx);
        });
    };
    choose(BaseChannel::Speed);
    EXPECT_EQ(notified, 1);
    choose(BaseChannel::Speed);
    EXPECT_EQ(notified, 1) << "the channel it already holds";
    choose(std::nullopt);
    EXPECT_FALSE(w.state().metrics[0].channel);
    EXPECT_EQ(notified, 2);

    w.app.update(*w.dialog, [&](AddTableDialogState& s, kui::Context<AddTableDialogState>& cx) {
        s.remove_metric(42, w.window(), cx);
    });
    EXPECT_EQ(w.keys(), (std::vector<std::uint64_t>{0})) << "no metric has key 42";
    EXPECT_EQ(notified, 3) << "but the dialog draws again";
}

TEST(AddTableDialog, TheLapScopeIsChosenWithItsRadio) {
    DialogWindow w;
    EXPECT_EQ(w.state().lap_scope, application::records::widgets::TableLapScope::selected);
    for (const auto& node : w.window().access_nodes())
        if (node.info.role == kui::AccessRole::radio_button &&
            node.info.label.view() == "All Laps") {
            w.click(node.bounds);
            break;
        }
    EXPECT_EQ(w.state().lap_scope, application::records::widgets::TableLapScope::all);
}

}  // namespace
}  // namespace kelvanor::desk
