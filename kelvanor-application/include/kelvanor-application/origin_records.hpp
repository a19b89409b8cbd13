#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-application/json.hpp"

namespace kelvanor::application {

// Who or what made a recorded change.
enum class ChangeOrigin { human, assistant, history, playback, live_follow, system };

std::string_view change_origin_name(ChangeOrigin origin);
Json to_json(ChangeOrigin origin);

// Which organization, device and logical session a live stream belongs to.
struct LiveStreamOrigin {
    std::string organization;
    std::string device;
    std::string logical_session;
};

Json to_json(const LiveStreamOrigin& origin);
// The `origin` of a live connection entry: the object, or null without one.
Json to_json(const std::optional<LiveStreamOrigin>& origin);

}  // namespace kelvanor::application
