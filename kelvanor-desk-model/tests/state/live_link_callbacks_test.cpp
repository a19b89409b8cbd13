/*
 * Exercises the callbacks of a live link together with the shared cells they write to: one keeps
 * the first failure text it is given, the other the newest peer state with a version. A test
 * builds a cell, calls the callback as the link would and reads the cell back. The cancellation
 * checks and the JSON readers hold no state of their own and are called directly.
 */
#include "kelvanor-desk-model/state/live_link_callbacks.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace kelvanor::desk {
namespace {

using application::Json;

TEST(LiveLinkCallbacks, TheFirstFailureRecordedWins) {
    auto cell = std::make_shared<LinkFailureCell>();
    on_telemetry_channel_error(cell, "timeout");
    on_telemetry_channel_close(cell);
    EXPECT_EQ(cell->failure(), "the telemetry channel failed: timeout");
    auto closed = std::make_shared<LinkFailureCell>();
    on_telemetry_channel_close(closed);
    EXPECT_EQ(closed->failure(), "the SFU closed the telemetry channel");
}

TEST(LiveLinkCallbacks, TheConnectStepSeesTheNewestStateAndTheCloseOfItsLastSender) {
    auto cell = std::make_shared<PeerStateCell>();
    // A fresh cell already reads as state 1. The two reports below raise the version to 2, while
    // the state keeps just the later value, 3.
    EXPECT_EQ(cell->seen().state, 1);
    auto handler = on_peer_state_change(cell);
    handler(2);
    handler(3);
    const auto seen = cell->seen();
    EXPECT_EQ(seen.state, 3) << "only the second report is seen";
    EXPECT_EQ(seen.version, 2U);
    // No report will follow version 2, so this wait can end only through the close. If losing the
    // handler did not count as a close, the join below would hang.
    std::thread waiter([&] { EXPECT_TRUE(cell->wait_past(seen.version).closed); });
    handler = nullptr;  // the last sender goes: the waiter wakes
    waiter.join();
}

TEST(LiveLinkCallbacks, CancellationSourcesAskTheFirstParentFirst) {
    int second_asked = 0;
    const auto second = [&] {
        ++second_asked;
        return false;
    };
    EXPECT_FALSE(parents_not_cancelled([] { return true; }, second));
    EXPECT_EQ(second_asked, 0);
    EXPECT_TRUE(parents_not_cancelled([] { return false; }, second));
    EXPECT_EQ(second_asked, 1);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    EXPECT_TRUE(stop_flag_clear(stop));
    stop->store(true);
    EXPECT_FALSE(stop_flag_clear(stop));
}

TEST(LiveLinkCallbacks, ItemsMatchByLowerCaseIdAndTheAxisReadsItsThreeNames) {
    const auto id = application::Uuid::random_v4();
    std::string upper = id.to_string();
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(item_id_equals(id, Json{{"id", id.to_string()}}));
    // The comparison is on the lower-case text, so the same identifier in capitals does not match.
    // A missing or numeric id gives false, not an error.
    EXPECT_FALSE(item_id_equals(id, Json{{"id", upper}}));
    EXPECT_FALSE(item_id_equals(id, Json{{"name", "x"}}));
    EXPECT_FALSE(item_id_equals(id, Json{{"id", 7}}));

    EXPECT_EQ(read_axis_from_json(Json("track_distance")), CursorAxis::track_distance);
    EXPECT_EQ(read_axis_from_json(Json{{"time", nullptr}}), CursorAxis::time);
    const auto camel = read_axis_from_json(Json("trackDistance"));
    ASSERT_FALSE(camel);
    EXPECT_NE(camel.error().find("unknown variant"), std::string::npos) << camel.error();
    const auto number = read_axis_from_json(Json(2));
    ASSERT_FALSE(number);
    EXPECT_NE(number.error().find("string or map"), std::string::npos) << number.error();
}

}  // namespace
}  // namespace kelvanor::desk
