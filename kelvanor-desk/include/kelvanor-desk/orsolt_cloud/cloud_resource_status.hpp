#pragma once
// What the cloud is still doing with a lap or an outing, as the browser's action cell tells it:
// nothing (the resource can be imported), or a label, marked as an error when the cloud gave up.

#include <optional>
#include <string>
#include <string_view>

namespace kelvanor::desk {

struct CloudResourceStatus {
    std::string label;
    bool error = false;
    friend bool operator==(const CloudResourceStatus&, const CloudResourceStatus&) = default;
};

// A lap's `state`: none once it is ready (also when only its video failed).
std::optional<CloudResourceStatus> lap_status(std::string_view state);
// An outing's `uploadStatus`: none once it is complete.
std::optional<CloudResourceStatus> outing_status(std::string_view upload_status);

// A state word as a label: "awaitingReview" and "in_progress" read "Awaiting review" and
// "In progress".
std::string humanize_state(std::string_view text);

}  // namespace kelvanor::desk
