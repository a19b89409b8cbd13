// The widget data reads over a stand-in for the UI step: the loading wait that reads a widget
// again while its data is pending, and the dispatch of the two operations.
#include <gtest/gtest.h>

#include "kelvanor-desk/widgets/widget_data_operations.hpp"
#include "support/run_task.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Uuid;

ValueDataSnapshot value_named(std::string name) {
    ValueDataSnapshot value{};
    value.name = std::move(name);
    return value;
}

// Answers the reads in turn from a script of replies; the last one repeats.
struct ScriptedSteps {
    std::vector<WidgetReadReply> replies;
    std::size_t taken = 0;

    WidgetReadStep step() {
        return [this](WidgetReadRequest,
                      WidgetReadClock::time_point) -> application::Task<WidgetReadReply> {
            const std::size_t i = std::min(taken++, replies.size() - 1);
            co_return replies[i];
        };
    }
    std::expected<Json, ApplicationError> call(std::string operation, Json arguments) {
        asio::io_context io;
        return application::testing::run_task(
            io, dispatch_widget_data_operation(std::move(operation), std::move(arguments), nullptr,
                                               {.step = step(), .blocking = nullptr}));
    }
};

WidgetReadReply snapshot(std::string name, bool pending) {
    return WidgetDataSnapshot{.data = value_named(std::move(name)),
                              .workspace_revision = 0,
                              .selection_revision = 0,
                              .computed_at_unix_ms = 1,
                              .pending = pending};
}

WidgetReadReply busy() {
    return std::unexpected(ApplicationError::make(ErrorCode::busy, "UI busy"));
}

TEST(WidgetDataLoadingWait, APendingWidgetIsReadAgainUntilItsDataHasLoaded) {
    ScriptedSteps steps{
        .replies = {snapshot("a", true), snapshot("b", true), snapshot("c", false)}};
    const auto reply = steps.call("read", {{"widget", Uuid::random_v4().to_string()}});
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(steps.taken, 3U);
    EXPECT_EQ((*reply)["name"], "c");
    EXPECT_EQ((*reply)["pending"], false);
}

TEST(WidgetDataLoadingWait, ABusyUiDuringTheWaitLeavesTheLastReadAsTheAnswer) {
    ScriptedSteps steps{.replies = {snapshot("first", true), busy()}};
    const auto reply = steps.call("read", {{"widget", Uuid::random_v4().to_string()}});
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(steps.taken, 2U);
    EXPECT_EQ((*reply)["name"], "first");
    EXPECT_EQ((*reply)["pending"], true);
}

TEST(WidgetDataLoadingWait, ABusyFirstReadIsTheAnswer) {
    ScriptedSteps steps{.replies = {busy()}};
    const auto reply = steps.call("read", {{"widget", Uuid::random_v4().to_string()}});
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().code, ErrorCode::busy);
    EXPECT_EQ(steps.taken, 1U);
}

TEST(WidgetDataDispatch, OperationNamesAreExactAndAnIdGivenTwiceIsReadTwice) {
    ScriptedSteps steps{.replies = {snapshot("v", false)}};
    const auto wrong_case = steps.call("Read", {{"widget", Uuid::random_v4().to_string()}});
    ASSERT_FALSE(wrong_case.has_value());
    EXPECT_EQ(wrong_case.error().code, ErrorCode::not_found);
    EXPECT_EQ(wrong_case.error().message, "Unknown widget_data operation.");
    EXPECT_EQ(steps.taken, 0U);

    const std::string id = Uuid::random_v4().to_string();
    const auto twice = steps.call("read_many", {{"widgets", Json::array({id, id})}});
    ASSERT_TRUE(twice.has_value()) << twice.error().message;
    ASSERT_EQ((*twice)["widgets"].size(), 2U);
    for (const Json& entry : (*twice)["widgets"]) {
        EXPECT_EQ(entry["widget"], id);
        EXPECT_EQ(entry["result"]["kind"], "value");
    }
    EXPECT_EQ(steps.taken, 2U);
}

TEST(WidgetDataDispatch, TheRowLimitIsCheckedAtItsBounds) {
    struct Case {
        Json max_rows;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {0, false}, {1, true}, {2000, true}, {2001, false}, {nullptr, true}};
    for (const Case& c : cases) {
        ScriptedSteps steps{.replies = {snapshot("v", false)}};
        const auto reply = steps.call(
            "read", {{"widget", Uuid::random_v4().to_string()}, {"max_rows", c.max_rows}});
        EXPECT_EQ(reply.has_value(), c.accepted) << c.max_rows.dump();
        if (!c.accepted) {
            EXPECT_EQ(reply.error().message, "max_rows must be between 1 and 2000.");
        }
    }
}

}  // namespace
}  // namespace kelvanor::desk
