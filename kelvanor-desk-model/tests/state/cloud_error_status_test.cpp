/*
 * Checks that cloud_error_status passes on an error's text and HTTP status unchanged and marks
 * just some statuses as known, and that channel_owner_closed gives a conflict with a fixed
 * message.
 */
#include "kelvanor-desk-model/state/cloud_error_status.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk-model/state/context_change.hpp"

namespace kelvanor::desk {
namespace {

TEST(CloudErrorStatus, TheFourExplainedStatusesAreMarkedKnown) {
    // The last row is an error without an HTTP status: the status stays empty and is not known.
    const struct {
        std::optional<long> status;
        bool known;
    } cases[] = {{400, true},  {401, true},  {403, true},          {409, true},
                 {404, false}, {500, false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        const auto status = cloud_error_status({.text = "Denied", .http_status = c.status});
        EXPECT_EQ(status.text, "Denied");
        EXPECT_EQ(status.status, c.status);
        EXPECT_EQ(status.known, c.known);
    }
}

TEST(SmallStateHelpers, AClosedOwnerIsAConflict) {
    const auto closed = channel_owner_closed();
    EXPECT_EQ(closed.code, application::ErrorCode::conflict);
    EXPECT_EQ(closed.message, "A channel owner closed.");
}

}  // namespace
}  // namespace kelvanor::desk
