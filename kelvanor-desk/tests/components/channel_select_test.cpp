#include "kelvanor-desk/components/channel_select/channel_select.hpp"

#include "telemetry-lib/util/log.hpp"

#include "ui-framework/test_app.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

namespace kelvanor::desk {
namespace {

struct ChannelSelectTest : ::testing::Test {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> ring =
        std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
    kui::Entity<ChannelSelectList> list = app.new_entity_with(
        ChannelSelectList({{"Vehicle", {{"Speed", "km/h"}, {"Gear", std::nullopt}}}}));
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
    void confirm(std::optional<ChannelSelectItem> item) {
        app.update(list, [&](ChannelSelectList& l, kui::Context<ChannelSelectList>& cx) {
            l.confirm(std::move(item), cx);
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
    confirm(ChannelSelectItem{"Speed", "km/h"});
    confirm(ChannelSelectItem{"Gear", std::nullopt});
    confirm(std::nullopt);
    EXPECT_EQ(confirmed, (std::vector<std::optional<ChannelSelectItem>>{
                             ChannelSelectItem{"Speed", "km/h"},
                             ChannelSelectItem{"Gear", std::nullopt}, std::nullopt}));
    EXPECT_EQ(records(),
              (std::vector<std::string>{
                  "channel select confirmed: Some(ChannelSelectItem { name: \"Speed\", unit: "
                  "Some(\"km/h\") })",
                  "channel select confirmed: Some(ChannelSelectItem { name: \"Gear\", unit: None "
                  "})",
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
    confirm(ChannelSelectItem{"Speed", "km/h"});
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

}  // namespace
}  // namespace kelvanor::desk
