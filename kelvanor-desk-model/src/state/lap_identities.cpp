#include "kelvanor-desk-model/state/lap_identities.hpp"

#include <cmath>
#include "kelvanor-analysis-core/identity_digest.hpp"

#include "kelvanor-desk-model/state/track_state.hpp"
#include "telemetry-lib/laps/lap_positions.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/track/track_json.hpp"

namespace kelvanor::desk {
namespace {

using application::Uuid;

// The compact JSON of the current track, written once per track.
const std::string& track_text(const telemetry::TrackHandle& track) {
    static thread_local std::weak_ptr<const telemetry::Track> written;
    static thread_local std::string text;
    if (written.lock() != track) {
        text = telemetry::track_to_json(*track);
        written = track;
    }
    return text;
}

// The analysis worker names an outing's track by the digest of the outing's source and the
// track's compact JSON (the track of the analysis context the outing is published with), so the
// same lap has the same identity on both sides.
std::optional<Uuid> track_identity(const kui::App& app, const Uuid& source) {
    const auto* global = app.try_global<GlobalTrack>();
    if (global == nullptr || !global->track || !global->track->track)
        return std::nullopt;
    return analysis::identity_digest(source, "track", track_text(global->track->track));
}

// The id of the lap's first whole sample in its file, as the lap catalog names it.
std::optional<std::uint64_t> first_sample_id(const telemetry::FileHandle& file,
                                             const telemetry::Lap& lap) {
    if (!file)
        return std::nullopt;
    const double start = lap.start > 0.0 ? std::floor(lap.start) : 0.0;
    // Compared before the conversion: a start beyond every index has no integer to convert to.
    if (!(start < static_cast<double>(file->sample_count())))
        return std::nullopt;
    return file->sample_id_at(static_cast<std::uint64_t>(start));
}

}  // namespace

std::optional<Uuid> recorded_identity(const kui::App& app, const LoadedOuting& outing,
                                      const kui::Entity<RevisionedLap>& lap) {
    const auto& data = lap.read(app).lap;
    if (!data || !*data)
        return std::nullopt;
    return analysis::lap_identity_key(outing.source, track_identity(app, outing.source),
                                      first_sample_id(outing.telemetry, **data),
                                      telemetry::lap_start_time(**data));
}

Uuid optimal_identity(const std::optional<Uuid>& source) {
    return analysis::identity_digest(source.value_or(Uuid{}), "optimal_lap", "[]");
}

PublicIdentity lap_identity(const kui::App& app, const LapHandle& lap) {
    PublicIdentity identity{.optimal = lap.kind == SelectedLapKind::optimal_lap};
    std::optional<kui::Entity<LoadedOuting>> outing;
    if (lap.outing)
        outing = lap.outing->upgrade();
    if (lap.outing && !outing)
        return identity;  // closed: no identity to publish
    if (outing)
        identity.source = outing->read(app).source;
    if (identity.optimal) {
        identity.id = optimal_identity(identity.source);
        return identity;
    }
    auto recorded = lap.recorded.upgrade();
    if (recorded && outing)
        identity.id = recorded_identity(app, outing->read(app), *recorded);
    return identity;
}

void install_lap_identities(kui::App& app) {
    app.set_global(LapIdentityResolver{.resolve = lap_identity});
}

}  // namespace kelvanor::desk
