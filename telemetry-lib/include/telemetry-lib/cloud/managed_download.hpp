#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kelvanor::telemetry {

// The parts of downloaded cloud resources that the offline filter reads. The
// full records (and their JSON forms) belong to the cloud API and the
// application; these hold only the fields the filter looks at.

enum class ManagedResourceKind : std::uint8_t { TrackDefinition = 0, Lap = 1, Outing = 2 };

struct TrackRef {
    std::string name;
};

struct TrackDefinitionSummary {
    TrackRef track;
    std::string updated_at;  // RFC 3339
};

struct LapSummary {
    std::optional<TrackRef> track;
    std::vector<std::string> tags;
    std::string recorded_at;  // RFC 3339
};

struct EventRef {
    std::string id;
    std::string name;
};

struct OutingDriver {
    std::optional<std::string> user_id;
    std::string display_name;

    // The identity a driver is selected by: the user id when known.
    const std::string& key() const { return user_id ? *user_id : display_name; }
};

struct OutingSummary {
    std::optional<EventRef> event;
    std::vector<OutingDriver> drivers;
    std::vector<std::string> tags;
    std::optional<std::string> track_name;
    std::string start_timestamp;  // RFC 3339
};

// The stored cloud summary of a resource, by kind.
using ManagedResourceSnapshot = std::variant<TrackDefinitionSummary, LapSummary, OutingSummary>;

ManagedResourceKind snapshot_kind(const ManagedResourceSnapshot& snapshot);

// One resource downloaded for offline use.
struct ManagedDownload {
    std::string name;
    std::optional<std::string> track_name;
    std::string imported_at;  // RFC 3339
    std::optional<ManagedResourceSnapshot> resource;
};

}  // namespace kelvanor::telemetry
