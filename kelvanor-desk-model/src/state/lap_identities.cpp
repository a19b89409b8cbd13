/*
 * Derives ids for recorded and optimal laps from their source, track, first sample and start time.
 * This can happen at once from live entities, or in two steps: lap_identity_input gathers what is
 * needed from the app, and identity_from_input computes the id later without the app. Both ways go
 * through piece_identity, so they build a lap's id from the same parts. A lap whose outing is
 * closed or whose track is not usable gets no id.
 */
#include "kelvanor-desk-model/state/lap_identities.hpp"

#include <cmath>
#include "kelvanor-analysis-core/identity_digest.hpp"
#include "kelvanor-analysis-core/laps/optimal_lap_description.hpp"

#include "kelvanor-desk-model/state/track_identities.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "telemetry-lib/laps/lap_positions.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::desk {
namespace {

using application::Uuid;

telemetry::TrackHandle current_track(const kui::App& app) {
    const auto* global = app.try_global<GlobalTrack>();
    if (global == nullptr || !global->track)
        return nullptr;
    return global->track->track;
}

// The id of the lap's first whole sample in its file, as the lap catalog names it.
std::optional<std::uint64_t> first_sample_id(const telemetry::FileHandle& file,
                                             const telemetry::Lap& lap) {
    if (!file)
        return std::nullopt;
    // A negative or NaN start counts as sample 0, and a start of 12.7 names sample 12.
    const double start = lap.start > 0.0 ? std::floor(lap.start) : 0.0;
    // Compared before the conversion: a start beyond every index has no integer to convert to.
    if (!(start < static_cast<double>(file->sample_count())))
        return std::nullopt;
    return file->sample_id_at(static_cast<std::uint64_t>(start));
}

// The identity of one lap of a file the source publishes, on the track given.
std::optional<Uuid> piece_identity(const telemetry::TrackHandle& current, const Uuid& source,
                                   const telemetry::FileHandle& file, const telemetry::Lap& lap) {
    const TrackIdentity track = track_identity(current, source);
    if (!track.usable)
        return std::nullopt;
    // The sample id may be empty here: a lap without a file, or one starting past the file's end,
    // is still passed on with its start time.
    return analysis::lap_identity_key(source, track.id, first_sample_id(file, lap),
                                      telemetry::lap_start_time(lap));
}

// The identity of one lap of the outing's file.
std::optional<Uuid> lap_of_outing_identity(const kui::App& app, const LoadedOuting& outing,
                                           const telemetry::Lap& lap) {
    return lap_identity_in_source(app, outing.source, outing.telemetry, lap);
}

// The outing whose file holds the lap, among the given ones.
const LoadedOuting* outing_holding(const kui::App& app,
                                   const std::vector<kui::Entity<LoadedOuting>>& outings,
                                   const telemetry::Lap& lap) {
    for (const auto& outing : outings) {
        const LoadedOuting& loaded = outing.read(app);
        // Files are matched by their storage, so a lap that reaches the same data through another
        // handle still finds its outing. The returned pointer refers to the entity's own state and
        // must not outlive it.
        if (loaded.telemetry && lap.file && loaded.telemetry->storage() == lap.file->storage())
            return &loaded;
    }
    return nullptr;
}

// Without an installed hook the list is empty, and an optimal lap that has pieces but no outing of
// its own then gets no id.
std::vector<kui::Entity<LoadedOuting>> loaded_outings(const kui::App& app) {
    const auto* hooks = app.try_global<WorkspaceHooks>();
    return hooks && hooks->loaded_outings ? hooks->loaded_outings(app)
                                          : std::vector<kui::Entity<LoadedOuting>>{};
}

}  // namespace

std::optional<Uuid> lap_identity_in_source(const kui::App& app, const Uuid& source,
                                           const telemetry::FileHandle& file,
                                           const telemetry::Lap& lap) {
    return piece_identity(current_track(app), source, file, lap);
}

std::optional<Uuid> recorded_identity(const kui::App& app, const LoadedOuting& outing,
                                      const kui::Entity<RevisionedLap>& lap) {
    const auto& data = lap.read(app).lap;
    if (!data || !*data)
        return std::nullopt;
    return lap_of_outing_identity(app, outing, **data);
}

// Pairs each piece's source with the piece's own id, in piece order, and derives the lap's id from
// the whole list. One null, unowned or unidentified piece refuses the lap, since a list with a gap
// would describe a different lap.
std::optional<Uuid> optimal_identity(const kui::App& app, const OptimalLapEntity& optimal,
                                     const std::vector<kui::Entity<LoadedOuting>>& outings) {
    std::vector<std::pair<Uuid, Uuid>> pairs;
    if (optimal.lap && *optimal.lap) {
        for (const telemetry::LapPtr& piece : (**optimal.lap).pieces) {
            const LoadedOuting* outing = piece ? outing_holding(app, outings, *piece) : nullptr;
            if (outing == nullptr)
                return std::nullopt;
            const auto lap = lap_of_outing_identity(app, *outing, *piece);
            if (!lap)
                return std::nullopt;
            pairs.emplace_back(outing->source, *lap);
        }
    }
    return analysis::optimal_lap_identity(pairs);
}

PublicIdentity lap_identity(const kui::App& app, const LapHandle& lap) {
    PublicIdentity identity{.optimal = lap.kind == SelectedLapKind::optimal_lap};
    std::optional<kui::Entity<LoadedOuting>> outing;
    if (lap.outing)
        outing = lap.outing->upgrade();
    // An absent outing differs from a closed one: an optimal lap without an outing looks for its
    // pieces in all loaded outings, while a handle that no longer upgrades ends here.
    if (lap.outing && !outing)
        return identity;  // closed: no identity to publish
    if (outing)
        identity.source = outing->read(app).source;
    if (identity.optimal) {
        if (auto entity = lap.optimal.upgrade())
            identity.id = optimal_identity(app, entity->read(app),
                                           outing ? std::vector{*outing} : loaded_outings(app));
        return identity;
    }
    auto recorded = lap.recorded.upgrade();
    if (recorded && outing)
        identity.id = recorded_identity(app, outing->read(app), *recorded);
    return identity;
}

// Collects from the app what lap_identity would read there. The flag available stays false on
// every early return, so identity_from_input gives no id even when some pieces were already
// pushed.
LapIdentityInput lap_identity_input(const kui::App& app, const LapHandle& lap) {
    LapIdentityInput input{.optimal = lap.kind == SelectedLapKind::optimal_lap,
                           .track = current_track(app)};
    std::optional<kui::Entity<LoadedOuting>> outing;
    if (lap.outing) {
        outing = lap.outing->upgrade();
        if (!outing)
            return input;
        input.source = outing->read(app).source;
    }
    if (input.optimal) {
        const auto entity = lap.optimal.upgrade();
        if (!entity)
            return input;
        const OptimalLapEntity& optimal = entity->read(app);
        const auto outings = outing ? std::vector{*outing} : loaded_outings(app);
        if (optimal.lap && *optimal.lap)
            for (const telemetry::LapPtr& piece : (**optimal.lap).pieces) {
                const LoadedOuting* owner = piece ? outing_holding(app, outings, *piece) : nullptr;
                if (owner == nullptr)
                    return input;
                input.pieces.push_back(
                    {.source = owner->source, .file = owner->telemetry, .lap = piece});
            }
        input.available = true;
        return input;
    }
    const auto recorded = lap.recorded.upgrade();
    if (!recorded || !outing)
        return input;
    const auto& data = recorded->read(app).lap;
    if (!data || !*data)
        return input;
    const LoadedOuting& loaded = outing->read(app);
    input.pieces.push_back({.source = loaded.source, .file = loaded.telemetry, .lap = *data});
    input.available = true;
    return input;
}

std::optional<Uuid> identity_from_input(const LapIdentityInput& input) {
    if (!input.available)
        return std::nullopt;
    std::vector<std::pair<Uuid, Uuid>> pairs;
    for (const LapIdentityPiece& piece : input.pieces) {
        // The lap pointer is dereferenced without a test, so an available input must hold only
        // non-null laps, as lap_identity_input ensures.
        auto id = piece_identity(input.track, piece.source, piece.file, *piece.lap);
        if (!id)
            return std::nullopt;
        pairs.emplace_back(piece.source, *id);
    }
    if (input.optimal)
        return analysis::optimal_lap_identity(pairs);
    // A recorded lap has a single piece, whose id is the lap's id.
    return pairs.empty() ? std::nullopt : std::optional(pairs.front().second);
}

PublicIdentity public_identity_from_input(const LapIdentityInput& input) {
    return {.id = identity_from_input(input), .source = input.source, .optimal = input.optimal};
}

// An input that yields no id matches nothing, because an empty optional never equals a Uuid.
bool lap_identity_matches(const LapIdentityInput& input, const Uuid& expected) {
    return identity_from_input(input) == expected;
}

void install_lap_identities(kui::App& app) {
    app.set_global(LapIdentityResolver{.defer = [](const kui::App& a, const LapHandle& lap) {
        // The input is gathered while the app is at hand; the closure captures that input and not
        // the app, so it does not depend on the app reference when it runs.
        return DeferredIdentity(
            [input = lap_identity_input(a, lap)] { return public_identity_from_input(input); });
    }});
}

}  // namespace kelvanor::desk
