#pragma once
// The published identities of the laps the program holds. A recorded or live lap is known by
// the digest of its outing's source identity, the current track's identity for that outing
// and where the lap starts; an optimal lap by the digest of the laps its sectors come from, as the
// analysis worker names it. The same identities name laps in the assistant's selection and
// reference commands, which find them again among the loaded outings.

#include <optional>
#include <vector>

#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/selection_publication.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

PublicIdentity lap_identity(const kui::App& app, const LapHandle& lap);

// The identity of a lap of `file` as the source `source` publishes it (a live outing's laps
// are published under its archive's source, the analysis worker's name for it).
std::optional<application::Uuid> lap_identity_in_source(const kui::App& app,
                                                        const application::Uuid& source,
                                                        const telemetry::FileHandle& file,
                                                        const telemetry::Lap& lap);

// The identity of one recorded lap of the outing; none while its data is not ready.
std::optional<application::Uuid> recorded_identity(const kui::App& app, const LoadedOuting& outing,
                                                   const kui::Entity<RevisionedLap>& lap);
// The identity of an optimal lap: the digest of the pairs (source, lap identity) of the laps its
// sectors come from, in their order, each lap found among `outings` by its file; none when one of
// them is not there or has no identity. An optimal lap not worked out yet has no pieces.
std::optional<application::Uuid> optimal_identity(
    const kui::App& app, const OptimalLapEntity& optimal,
    const std::vector<kui::Entity<LoadedOuting>>& outings);

// What a lap's identity is worked out from, read on the UI thread, so that the digests can be
// taken on another: the laps it is made of (the lap itself, or an optimal lap's sector laps in
// order) with the source of each one's outing, and the current track; and the source of the
// lap's own outing, when it has one. Not available when the lap's data, its outing or an optimal
// lap's sector outing is gone.
struct LapIdentityPiece {
    application::Uuid source;
    telemetry::FileHandle file;
    telemetry::LapPtr lap;
};
struct LapIdentityInput {
    bool available = false;
    bool optimal = false;
    std::vector<LapIdentityPiece> pieces{};
    telemetry::TrackHandle track{};
    std::optional<application::Uuid> source{};
};
LapIdentityInput lap_identity_input(const kui::App& app, const LapHandle& lap);
// The identity lap_identity gives for the same lap; on any thread.
std::optional<application::Uuid> identity_from_input(const LapIdentityInput& input);
// All that lap_identity gives for the same lap (identity, source and kind); on any thread.
PublicIdentity public_identity_from_input(const LapIdentityInput& input);
bool lap_identity_matches(const LapIdentityInput& input, const application::Uuid& expected);

// Installs lap_identity, worked out in two halves, as the selection's identity resolver.
void install_lap_identities(kui::App& app);

}  // namespace kelvanor::desk
