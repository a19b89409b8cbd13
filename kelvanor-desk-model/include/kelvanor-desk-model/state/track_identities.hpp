#pragma once
// The identity of the current track as one source names it, which every recorded or live lap of
// that source's outings is named with. The analysis worker names an outing's track by the digest
// of the outing's source and the track's compact JSON (the track of the analysis context the
// outing is published with), so the same lap has the same identity on both sides.
//
// Serialising a track and digesting it costs up to 512 KiB of work, and a published selection
// names many laps of few sources on one track: while a TrackIdentityScope is alive on a thread,
// each (source, track) pair is serialised and digested once there.

#include <map>
#include <optional>
#include <utility>

#include "kelvanor-application/uuid.hpp"
#include "telemetry-lib/laps/projection.hpp"

namespace kelvanor::desk {

// None without a track; an unusable track (its JSON past 512 KiB) is told apart, as it leaves
// the lap with no identity at all.
struct TrackIdentity {
    std::optional<application::Uuid> id;
    bool usable = true;
};

TrackIdentity track_identity(const telemetry::TrackHandle& track, const application::Uuid& source);

// The identities worked out while one snapshot is written, on the thread that writes it; the
// scope it replaces comes back when it ends. Each entry holds its track, so no other track can
// take its address meanwhile.
class TrackIdentityScope {
  public:
    TrackIdentityScope();
    ~TrackIdentityScope();
    TrackIdentityScope(const TrackIdentityScope&) = delete;
    TrackIdentityScope& operator=(const TrackIdentityScope&) = delete;

  private:
    friend TrackIdentity track_identity(const telemetry::TrackHandle&, const application::Uuid&);
    struct Entry {
        telemetry::TrackHandle track;
        TrackIdentity identity;
    };
    std::map<std::pair<application::Uuid, const telemetry::Track*>, Entry> identities_;
    TrackIdentityScope* replaced_;
};

}  // namespace kelvanor::desk
