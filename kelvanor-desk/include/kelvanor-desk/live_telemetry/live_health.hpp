#pragma once
// The health of the live connections as the assistant reads it (the area "live"): observations
// are coalesced to one a second while frames arrive; control and lifecycle transitions force
// one at once and move the control revision the live controls are checked against.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/publication/latest_revision.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk/live_telemetry/reception_queue.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::live_telemetry {

inline constexpr std::string_view live_area = "live";
inline constexpr std::size_t live_health_outing_limit = 16;
inline constexpr std::size_t live_error_byte_limit = 1024;

struct LiveHealth {
    std::uint64_t control_revision = 0;
    // Read on the service thread by `inspect`.
    application::SharedLatestRevision observations =
        std::make_shared<application::LatestRevision>();
    std::optional<kui::Instant> last_observation{};
};

struct LiveOrigin;

// One live connection's health as read on the UI thread; ages are in ms as of the reading.
struct LiveConnectionHealth {
    application::Uuid connection{};
    std::shared_ptr<const LiveOrigin> origin{};
    std::optional<application::Uuid> source{};
    std::string state;
    std::optional<std::string> error{};  // already cut to the error byte limit
    bool error_truncated = false;
    bool reception_stopped = false;
    std::uint64_t generation = 0;
    std::uint64_t track_generation = 0;
    std::uint64_t committed_frames = 0;
    bool enabled = false;
    bool following = false;
    bool owns_cursor = false;
    std::optional<std::uint64_t> last_arrival_age_ms{};
    std::optional<std::uint64_t> last_decode_age_ms{};
    std::optional<QueueSnapshot> queue{};
    std::optional<std::uint64_t> queue_age_ms{};
};

// The area "live" copied on the UI thread; the service thread writes it.
struct LiveHealthSnapshot {
    std::uint64_t revision = 0;
    std::uint64_t control_revision = 0;
    std::vector<LiveConnectionHealth> outings{};
    std::size_t registered_count = 0;
};

// Installs the health global (once), counting its observations in `observations`.
void install_live_health(kui::App& app, application::SharedLatestRevision observations = nullptr);
// A no-op before the health global is installed.
void mark_live_health_observation(kui::App& app, bool force);
std::uint64_t live_health_control_revision(const kui::App& app);
std::uint64_t live_health_observations(const kui::App& app);

// The area "live" as of now, and its document.
LiveHealthSnapshot snapshot_live_health(const kui::App& app);
application::Json write_live_health(const LiveHealthSnapshot& snapshot);

// The longest prefix of `text` of at most `limit` bytes that ends on a character boundary.
std::string_view cut_at_character(std::string_view text, std::size_t limit);

}  // namespace kelvanor::desk::live_telemetry
