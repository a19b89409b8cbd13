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

// The name is the mark by which the tests tell which scripted reply became the answer.
ValueDataSnapshot value_named(std::string name) {
    ValueDataSnapshot value{};
    value.name = std::move(name);
    return value;
}

// Answers the reads in turn from a script of replies; the last one repeats.
struct ScriptedSteps {
    // Must hold at least one reply, since the index of the last one is taken as size minus one.
    std::vector<WidgetReadReply> replies;
    // Counts every read, including those past the end of the script, and carries over between
    // calls on the same object.
    std::size_t taken = 0;

    // The lambda is a coroutine that reaches the script through its captured this, so the returned
    // step and this object must both outlive the tasks it starts.
    WidgetReadStep step() {
        return [this](WidgetReadRequest,
                      WidgetReadClock::time_point) -> application::Task<WidgetReadReply> {
            // With two replies the third read computes min(2, 1) and gets the second reply again,
            // while taken still moves on to 3.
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

// A busy reply counts differently by its place in the script: as the first read it is the answer,
// after a pending snapshot it only ends the wait.
WidgetReadReply busy() {
    return std::unexpected(ApplicationError::make(ErrorCode::busy, "UI busy"));
}

TEST(WidgetDataLoadingWait, APendingWidgetIsReadAgainUntilItsDataHasLoaded) {
    ScriptedSteps steps{
        .replies = {snapshot("a", true), snapshot("b", true), snapshot("c", false)}};
    const auto reply = steps.call("read", {{"widget", Uuid::random_v4().to_string()}});
    // The streamed message is evaluated only if the assertion fails, so error() is not called on a
    // successful reply.
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    // Two pending replies cause two further reads, and the first reply that is not pending ends
    // the wait.
    EXPECT_EQ(steps.taken, 3U);
    EXPECT_EQ((*reply)["name"], "c");
    EXPECT_EQ((*reply)["pending"], false);
}

TEST(WidgetDataLoadingWait, ABusyUiDuringTheWaitLeavesTheLastReadAsTheAnswer) {
    ScriptedSteps steps{.replies = {snapshot("first", true), busy()}};
    const auto reply = steps.call("read", {{"widget", Uuid::random_v4().to_string()}});
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    // The busy reply is the second read and no third follows. Its error is dropped in favour of
    // the earlier snapshot, which still says it is pending, so the caller can tell the data is
    // incomplete.
    EXPECT_EQ(steps.taken, 2U);
    EXPECT_EQ((*reply)["name"], "first");
    EXPECT_EQ((*reply)["pending"], true);
}

TEST(WidgetDataLoadingWait, ABusyFirstReadIsTheAnswer) {
    ScriptedSteps steps{.replies = {busy()}};
    const auto reply = steps.call("read", {{"widget", Uuid::random_v4().to_string()}});
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().code, ErrorCode::busy);
    // With no earlier snapshot to fall back on the error goes to the caller, and the read is not
    // tried again.
    EXPECT_EQ(steps.taken, 1U);
}

TEST(WidgetDataDispatch, OperationNamesAreExactAndAnIdGivenTwiceIsReadTwice) {
    ScriptedSteps steps{.replies = {snapshot("v", false)}};
    const auto wrong_case = steps.call("Read", {{"widget", Uuid::random_v4().to_string()}});
    ASSERT_FALSE(wrong_case.has_value());
    EXPECT_EQ(wrong_case.error().code, ErrorCode::not_found);
    EXPECT_EQ(wrong_case.error().message, "Unknown widget_data operation.");
    // The name is refused before any step runs, which also leaves the counter at zero for the
    // second half of this test.
    EXPECT_EQ(steps.taken, 0U);

    const std::string id = Uuid::random_v4().to_string();
    const auto twice = steps.call("read_many", {{"widgets", Json::array({id, id})}});
    ASSERT_TRUE(twice.has_value()) << twice.error().message;
    // The same id twice gives two entries and two reads; repeats are not merged.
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
    // 0 and 2001 lie just outside the range, 1 and 2000 on its ends. An explicit null is accepted
    // as no limit given.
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

// The row limit is a position of its own in the array form, null for none, and reads as the
// count each record names: a size in a single read, a 64-bit count in a read of many.
TEST(WidgetDataDispatch, TheArgumentsNameTheRowLimitInEitherForm) {
    const std::string id = Uuid::random_v4().to_string();
    struct Case {
        const char* operation;
        Json arguments;
        std::string refusal;  // empty: read
    };
    // These refusals concern the shape or type of the arguments, so -1 gets a different message
    // from the 0 that fails the range check, and 3.0 is refused although it is a whole number. The
    // array form needs all three positions, even when the limit is null.
    const std::vector<Case> cases = {
        {"read", Json::array({id, true, nullptr}), ""},
        {"read", Json::array({id, false, 20}), ""},
        {"read", Json::array({id, true}), "invalid length 2, expected struct Read with 3 elements"},
        {"read", {{"widget", id}, {"max_rows", -1}}, "invalid value: integer `-1`, expected usize"},
        {"read",
         {{"widget", id}, {"max_rows", 3.0}},
         "invalid type: floating point `3.0`, expected usize"},
        {"read_many", Json::array({Json::array({id}), true, nullptr}), ""},
        {"read_many", Json::array({Json::array({id}), true}),
         "invalid length 2, expected struct ReadMany with 3 elements"},
        {"read_many",
         {{"widgets", Json::array({id})}, {"max_rows", -1}},
         "invalid value: integer `-1`, expected u64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        ScriptedSteps steps{.replies = {snapshot("v", false)}};
        const auto reply = steps.call(c.operation, c.arguments);
        if (c.refusal.empty()) {
            EXPECT_TRUE(reply.has_value()) << reply.error().message;
        } else {
            // Stops the whole test, not just this case, because the lines below read an error that
            // exists only after a refusal.
            ASSERT_FALSE(reply.has_value());
            EXPECT_EQ(reply.error().code, ErrorCode::invalid_arguments);
            EXPECT_EQ(reply.error().message, c.refusal);
            // Malformed arguments are refused before the widget is read at all.
            EXPECT_EQ(steps.taken, 0U);
        }
    }
}

}  // namespace
}  // namespace kelvanor::desk
