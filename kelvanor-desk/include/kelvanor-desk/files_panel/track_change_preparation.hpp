#pragma once
// A track change prepared by the analysis worker: the loaded outings go to the worker as their
// published snapshots (waited for until each is published), each named by its boundary and the
// identities of its laps; the worker re-detects
// their laps against the new track (a definition, a track file or none) and writes them with the
// optimal laps into a derived track archive in a staging folder of this program's own. The reply
// is checked against exactly what was asked, the archive against its receipt and the outings,
// and the result is read back here. Nothing loaded changes; the staging folder is removed again
// on every way out.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/analysis/analysis_service.hpp"
#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-application/jobs/job_token.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk-model/state/channel_picker_sections.hpp"
#include "kelvanor-desk/files_panel/publication_wait.hpp"
#include "telemetry-lib/laps/derived_track_transfer.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::desk {

struct TrackChangeSource {
    application::Uuid source{};
    telemetry::FileHandle file{};
    std::vector<telemetry::LapPtr> laps{};  // as the files panel holds them now
    bool enabled = true;
};

// One outing's channel configuration changed with the track: its new choices (a patch
// {mappings, time_source_unit}) or a configuration recorded before (restore), made against the
// configuration revision the outing has now.
struct SourceConfigurationChange {
    application::Uuid source{};
    std::string expected_configuration_revision{};
    application::Json patch = nullptr;
    application::Json restore = nullptr;
};

struct TrackChangeInputs {
    std::vector<TrackChangeSource> sources{};
    // The track the outings' laps were detected against; none for their own finish lines.
    telemetry::TrackHandle current_track{};
    // {"kind": "none"}, {"kind": "definition", "track": {...}} or
    // {"kind": "file", "path": ..., "file_revision": ...}.
    application::Json selection = {{"kind", "none"}};
    bool allow_distant_track = false;
    bool allow_without_track = false;
    std::optional<SourceConfigurationChange> configuration{};
    // Cancelled when the caller gives the change up: the worker's job is cancelled with it and
    // no archive is read afterwards.
    application::JobToken job{};
    // The registry that publishes the outings.
    std::shared_ptr<application::TelemetrySources> registry{};
    // The assistant access gate: the waits and steps end once access is switched off. None for
    // a change the assistant did not ask for.
    std::shared_ptr<const application::Responsiveness> gate{};
    // The channels the loaded outings offer, when the caller keeps a list of them: a
    // reconfigured outing's channels are added to it.
    std::optional<AvailableExtraChannels> channels{};
};

struct PreparedTrackChange {
    // Per source, in order: its laps and optimal lap against the new track.
    std::vector<telemetry::DerivedTrackSource> outings;
    std::optional<telemetry::OptimalLap> global_optimal;
    telemetry::TrackHandle track;  // none when the change clears the track
    std::optional<std::string> track_path;
    // With a configuration change: the outing rebuilt with it, and its configuration before and
    // after, as the worker wrote them.
    std::optional<telemetry::FileHandle> reconfigured{};
    application::Json configuration_change = nullptr;
    // The shortest lap and the best time of each of the new track's sectors (none without a
    // track) over the enabled outings' new laps.
    std::optional<double> best_lap_time{};
    std::vector<std::optional<double>> best_sector_times{};
    // The inputs' channel list, with a reconfigured outing's channels added.
    std::optional<AvailableExtraChannels> channels{};
    // Prepared in groups of outings: no global optimal lap was worked out over all of them.
    bool grouped = false;
};

// unavailable "Cannot prepare the track change: <reason>".
application::ApplicationError track_change_failure(std::string_view reason);

// The reply names exactly the outings sent, in order, and reconfigures none unless asked to.
// Checked first; the reconfigured outing is read back next, and the track last.
std::expected<void, application::ApplicationError> check_reply_sources(
    const application::Json& reply, const TrackChangeInputs& inputs);

// What the worker's reply gives of the track once it is found to be exactly the change asked for.
struct CheckedTrackReply {
    telemetry::DerivedTrackReceipt receipt;
    telemetry::TrackHandle track;
    std::optional<std::string> track_path;
};
// The receipt and the track are read first; then, before the track is checked against what was
// asked, `wait` (the archive transfer's) tells whether the change is still wanted.
std::expected<CheckedTrackReply, application::ApplicationError> check_track_reply(
    const application::Json& reply, const TrackChangeInputs& inputs, const PublicationWait& wait);

application::Task<std::expected<PreparedTrackChange, application::ApplicationError>>
prepare_track_change_with_worker(application::AnalysisService service, application::Uuid client,
                                 TrackChangeInputs inputs);

// What one worker preparation takes: four outings holding 128 laps together.
inline constexpr std::size_t track_change_group_sources = 4;
inline constexpr std::size_t track_change_group_laps = 128;

// The same for any number of outings: those of a change without a configuration go to the worker
// in groups it takes, one after the other, and their results join in the outings' order (with
// no optimal lap across groups: the files panel finds that itself). The first refusal ends it.
application::Task<std::expected<PreparedTrackChange, application::ApplicationError>>
prepare_track_change_in_groups(application::AnalysisService service, application::Uuid client,
                               TrackChangeInputs inputs);

}  // namespace kelvanor::desk
