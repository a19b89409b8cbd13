#pragma once
// A loaded outing (one telemetry file shown in the files panel) as the app-wide state sees it:
// its name, where it came from, the entities of its laps and of its optimal lap, and what the
// files panel keeps of it (its telemetry, whether it takes part in the views, whether its lap
// table is open, and the counter that makes a running lap refresh stale).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk-model/lap_data/lap_handle.hpp"
#include "ui-framework/clock.hpp"

namespace kelvanor::desk {

namespace live_telemetry {
struct LiveOutingLink;
}

struct LoadedOuting {
    std::string name{};
    std::filesystem::path path{};
    application::Uuid source{};
    std::vector<kui::Entity<RevisionedLap>> laps{};  // in lap order
    std::optional<kui::Entity<OptimalLapEntity>> optimal{};

    // The outing's data; laps are detected from it.
    telemetry::FileHandle telemetry{};
    // The recordings appended to it with "Extend by", in order: the workspace saves them, so the
    // outing comes back extended.
    std::vector<std::filesystem::path> extended_by{};
    // The completed download the file was imported from, as its receipt reads
    // ({download_id, destination, sha256, bytes, origin}); none for local data. The assistant
    // side publishes it with the outing, so the outing keeps its origin.
    std::optional<application::Json> download{};
    // The file came from the cloud: its row shows the cloud mark and it is not uploaded again.
    bool cloud_outing = false;
    // Takes part in the views (plots, bests, the optimal lap).
    bool enabled = true;
    // Counts the changes of `enabled`; each change also holds it as just changed until 150 ms
    // after it.
    std::uint64_t enabled_revision = 0;
    std::optional<kui::Instant> enabled_changed_until{};
    // The lap table is shown in the files panel.
    bool expanded = true;
    // End of the running expand or collapse animation, and the number that keys the animated
    // elements so that every toggle restarts it.
    std::optional<kui::Instant> animation_deadline{};
    std::uint64_t animation_key = 0;
    bool header_hovered = false;
    // Set from the moment the outing leaves the files panel: it ignores track changes then.
    bool closing = false;
    // The track generation the laps were detected for.
    std::uint64_t laps_track_generation = 0;
    // Recorded far from the current track, so it has no laps on it (the panel says so).
    bool far_from_track = false;
    // Bumped to make running lap refreshes stale; shared with the background work.
    std::shared_ptr<std::atomic<std::uint64_t>> refresh_generation =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    // A live outing's connection: it grows from the frames its link receives. None for
    // recorded data.
    std::shared_ptr<live_telemetry::LiveOutingLink> live{};
    // Made or taken by a staged command that has not ended yet (an import, a live connection
    // being set up, a track change): its content may still be replaced before it commits.
    bool staged = false;

    // The file came from the cloud, where it is called `cloud_name`: the row takes that name,
    // as the managed copy's own file name ("content") tells one download from no other. A
    // resource the cloud gives no name keeps the file's.
    void mark_from_cloud(std::string_view cloud_name) {
        cloud_outing = true;
        const auto first = cloud_name.find_first_not_of(" \t\r\n");
        if (first != std::string_view::npos)
            name = cloud_name.substr(first, cloud_name.find_last_not_of(" \t\r\n") - first + 1);
    }

    // The staged command that held the outing ended well. Nothing the outing shows changes, so
    // it is not marked changed.
    void clear_staged() { staged = false; }
};

}  // namespace kelvanor::desk
