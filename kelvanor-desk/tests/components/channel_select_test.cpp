#include "kelvanor-desk/components/channel_select/channel_select.hpp"

#include "support/root_window.hpp"

#include "telemetry-lib/util/log.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

namespace kelvanor::desk {
namespace {

struct ChannelSelectTest : ::testing::Test {
    testing::RootWindow w;
    kui::App& app = w.app;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> ring =
        std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
    // Two sections hold a channel named "Speed".
    kui::Entity<ChannelSelectList> list = ChannelSelectList::make(
        {{"Vehicle", {{"Speed", "km/h"}, {"Gear", std::nullopt}}}, {"GPS", {{"Speed", "m/s"}}}},
        w.window, app);
    std::vector<std::optional<ChannelSelectItem>> confirmed;

    ChannelSelectTest() {
        telemetry::set_module_log_sinks({ring});
        logger().set_level(spdlog::level::info);
    }
    ~ChannelSelectTest() override { telemetry::set_module_log_sinks({}); }

    spdlog::logger& logger() { return *telemetry::module_logger(channel_select_log_target); }
    ChannelSelectOnConfirm recorder() {
        return [this](const std::optional<ChannelSelectItem>& item, kui::App&) {
            confirmed.push_back(item);
        };
    }
    // Opens the kit's select and confirms `row`, or clears the choice.
    void confirm(std::optional<std::size_t> row) {
        auto select = app.read(list).select();
        app.update(select,
                   [&](orsolt::ui::SelectState& s, kui::Context<orsolt::ui::SelectState>& cx) {
                       (void)s.toggle_open(w.window, cx);
                       if (row)
                           s.confirm_row(*row, w.window, cx);
                       else
                           (void)s.clear(w.window, cx);
                   });
    }
    std::vector<std::string> records() {
        std::vector<std::string> out;
        for (const auto& record : ring->last_raw()) {
            EXPECT_EQ(record.level, spdlog::level::info);
            EXPECT_STREQ(record.source.filename, "components/channel_select");
            EXPECT_EQ(record.source.line, 164);
            out.emplace_back(record.payload.begin(), record.payload.end());
        }
        return out;
    }
};

TEST_F(ChannelSelectTest, AConfirmationIsLoggedAndHandedToTheCallback) {
    auto select = ChannelSelect::make(list, recorder(), app);
    confirm(0);
    confirm(1);
    confirm(2);  // the second section's "Speed"
    confirm(std::nullopt);
    EXPECT_EQ(confirmed,
              (std::vector<std::optional<ChannelSelectItem>>{
                  ChannelSelectItem{"Speed", "km/h"}, ChannelSelectItem{"Gear", std::nullopt},
                  ChannelSelectItem{"Speed", "m/s"}, std::nullopt}));
    EXPECT_EQ(records(),
              (std::vector<std::string>{
                  "channel select confirmed: Some(ChannelSelectItem { name: \"Speed\", unit: "
                  "Some(\"km/h\") })",
                  "channel select confirmed: Some(ChannelSelectItem { name: \"Gear\", unit: None "
                  "})",
                  "channel select confirmed: Some(ChannelSelectItem { name: \"Speed\", unit: "
                  "Some(\"m/s\") })",
                  "channel select confirmed: None"}));
}

TEST_F(ChannelSelectTest, WithoutACallbackTheConfirmationIsStillLogged) {
    auto select = ChannelSelect::make(list, std::nullopt, app);
    confirm(std::nullopt);
    EXPECT_EQ(records(), std::vector<std::string>{"channel select confirmed: None"});
}

TEST_F(ChannelSelectTest, AboveInfoNothingIsLoggedAndTheCallbackStillRuns) {
    logger().set_level(spdlog::level::warn);
    auto select = ChannelSelect::make(list, recorder(), app);
    confirm(0);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(confirmed.size(), 1u);
}

TEST_F(ChannelSelectTest, AGoneChannelSelectIgnoresConfirmations) {
    { auto select = ChannelSelect::make(list, recorder(), app); }
    confirm(std::nullopt);
    EXPECT_TRUE(confirmed.empty());
    EXPECT_TRUE(records().empty());
}

TEST_F(ChannelSelectTest, TheCallbackMayUpdateTheChannelSelect) {
    std::optional<kui::Entity<ChannelSelect>> select;
    int updated = 0;
    select = ChannelSelect::make(
        list,
        [&](const std::optional<ChannelSelectItem>&, kui::App& a) {
            a.update(*select, [&](ChannelSelect&, kui::Context<ChannelSelect>&) { ++updated; });
        },
        app);
    confirm(std::nullopt);
    EXPECT_EQ(updated, 1);
}

TEST_F(ChannelSelectTest, ThePopupShowsEachSectionUnderItsTitle) {
    const auto& select = app.read(app.read(list).select());
    const auto& adapter = app.read(select.list).delegate;
    EXPECT_EQ(adapter.sections_count(app), 2u);
    EXPECT_EQ(adapter.items_count(0, app), 2u);
    EXPECT_EQ(adapter.item_row(orsolt::ui::IndexPath{.section = 1, .row = 0}), 2u);
    EXPECT_TRUE(adapter.render_section_header(1, w.window, app).has_value());
    auto channel_select = ChannelSelect::make(list, recorder(), app);
    confirm(2);
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(confirmed[0], (ChannelSelectItem{"Speed", "m/s"}));
}

}  // namespace
}  // namespace kelvanor::desk
