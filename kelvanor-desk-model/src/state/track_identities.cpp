#include "kelvanor-desk-model/state/track_identities.hpp"

#include <string>

#include "kelvanor-analysis-core/identity_digest.hpp"
#include "telemetry-lib/track/track_json.hpp"

namespace kelvanor::desk {
namespace {

using application::Uuid;

// A track whose JSON is larger names no lap: its laps are published without an identity.
inline constexpr std::size_t track_json_limit = 524'288;

// Snapshots are written on one thread each, so the open scope is per thread.
thread_local TrackIdentityScope* open_scope = nullptr;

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

TrackIdentity digest_track(const telemetry::TrackHandle& track, const Uuid& source) {
    const std::string& text = track_text(track);
    if (text.size() > track_json_limit)
        return {.id = std::nullopt, .usable = false};
    return {.id = analysis::identity_digest(source, "track", text)};
}

}  // namespace

TrackIdentityScope::TrackIdentityScope() : replaced_(std::exchange(open_scope, this)) {}

TrackIdentityScope::~TrackIdentityScope() {
    open_scope = replaced_;
}

TrackIdentity track_identity(const telemetry::TrackHandle& track, const Uuid& source) {
    if (!track)
        return {};
    if (open_scope == nullptr)
        return digest_track(track, source);
    auto [entry, added] = open_scope->identities_.try_emplace({source, track.get()});
    if (added)
        entry->second = {.track = track, .identity = digest_track(track, source)};
    return entry->second.identity;
}

}  // namespace kelvanor::desk
