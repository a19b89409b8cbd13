/*
 * Turns change origins into fixed names and live stream origins into JSON objects.
 */
#include "kelvanor-application/origin_records.hpp"

namespace kelvanor::application {

std::string_view change_origin_name(ChangeOrigin origin) {
    switch (origin) {
        case ChangeOrigin::human:
            return "human";
        case ChangeOrigin::assistant:
            return "assistant";
        case ChangeOrigin::history:
            return "history";
        case ChangeOrigin::playback:
            return "playback";
        case ChangeOrigin::live_follow:
            return "live_follow";
        case ChangeOrigin::system:
            return "system";
    }
    // Reached only for a value that is no enumerator, which then passes as a system change.
    return "system";
}

Json to_json(ChangeOrigin origin) {
    return std::string(change_origin_name(origin));
}

Json to_json(const LiveStreamOrigin& origin) {
    Json value = Json::object();
    value["organization"] = origin.organization;
    value["device"] = origin.device;
    value["logical_session"] = origin.logical_session;
    return value;
}

// A missing origin becomes null, not an object with empty members, so a reader can tell the two
// apart.
Json to_json(const std::optional<LiveStreamOrigin>& origin) {
    return origin ? to_json(*origin) : Json(nullptr);
}

}  // namespace kelvanor::application
