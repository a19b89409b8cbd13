#pragma once
// The health of the live connections as the assistant reads it (the area "live"): observations
// are coalesced to one a second while frames arrive; control and lifecycle transitions force
// one at once and move the control revision the live controls are checked against.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/publication/latest_revision.hpp"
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

// Installs the health global (once), counting its observations in `observations`.
void install_live_health(kui::App& app, application::SharedLatestRevision observations = nullptr);
// A no-op before the health global is installed.
void mark_live_health_observation(kui::App& app, bool force);
std::uint64_t live_health_control_revision(const kui::App& app);
std::uint64_t live_health_observations(const kui::App& app);

// The document of the area "live" as of now.
application::Json capture_live_health(const kui::App& app);

// The longest prefix of `text` of at most `limit` bytes that ends on a character boundary.
std::string_view cut_at_character(std::string_view text, std::size_t limit);

}  // namespace kelvanor::desk::live_telemetry
