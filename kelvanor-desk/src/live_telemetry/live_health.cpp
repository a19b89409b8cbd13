/*
 * Reports the health of the live connections as a JSON document. Observations refresh each
 * connection's queue figures, raise a shared revision and request publication of the live area; a
 * snapshot then reads the controllers, the coordinator and the revisions into plain structs, which
 * are written out as JSON separately. The LiveHealth global holds the revisions and the time of
 * the last observation, and without it the revisions read as 0 and marking does nothing.
 */
#include "kelvanor-desk/live_telemetry/live_health.hpp"

#include <cmath>
#include <limits>

#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

using application::Json;

// No time gives no age. A time later than now gives 0: an age of -5 ms cast straight to unsigned
// would become an enormous number.
std::optional<std::uint64_t> age_ms(kui::Instant now, const std::optional<Instant>& then) {
    if (!then)
        return std::nullopt;
    const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(now - *then).count();
    return static_cast<std::uint64_t>(std::max<std::int64_t>(age, 0));
}

template <class T>
Json or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json queue_json(const std::optional<QueueSnapshot>& observation) {
    if (!observation)
        return nullptr;
    const QueueSnapshot& queue = *observation;
    // JSON has no infinity or NaN, so an age that is not finite is written as null.
    Json oldest = std::isfinite(queue.oldest_age_ms) ? Json(queue.oldest_age_ms) : Json(nullptr);
    return Json{{"bytes", queue.bytes},           {"frames", queue.frames},
                {"peak_bytes", queue.peak_bytes}, {"peak_frames", queue.peak_frames},
                {"overflows", queue.overflows},   {"oldest_age_ms", oldest}};
}

// The outing must have a live link, as it is dereferenced unchecked here; snapshot_live_health
// tests for it before calling.
LiveConnectionHealth connection_health(const kui::App& app, const kui::Entity<LoadedOuting>& outing,
                                       const LiveCoordinator& coordinator,
                                       std::optional<kui::EntityId> owner, kui::Instant now) {
    const LoadedOuting& state = outing.read(app);
    const LiveController& controller = state.live->controller;
    LiveConnectionHealth health{.connection = controller.connection_id(),
                                .origin = controller.origin(),
                                .source = state.live->source,
                                .state = controller.state().name()};
    if (controller.state().kind == LiveConnectionState::Kind::error) {
        const std::string_view message = controller.state().message;
        // The message is cut to a byte limit without splitting a character, and a result shorter
        // than the message is what sets error_truncated.
        const std::string_view cut = cut_at_character(message, live_error_byte_limit);
        health.error_truncated = cut.size() < message.size();
        health.error = std::string(cut);
    }
    const auto entry = coordinator.follow.find(outing.id());
    health.reception_stopped = controller.reception_stopped();
    health.generation = controller.generation();
    health.track_generation = controller.track_generation();
    health.committed_frames = controller.committed_frames();
    health.enabled = state.enabled;
    // An outing the coordinator has no follow entry for counts as not following.
    health.following = entry != coordinator.follow.end() && entry->second.following;
    health.owns_cursor = owner && *owner == outing.id();
    health.last_arrival_age_ms = age_ms(now, controller.last_arrival());
    health.last_decode_age_ms = age_ms(now, controller.last_decode());
    // Figures and their age are set together, so a reader can tell how old the queue numbers are;
    // before the first observation both stay empty.
    if (const auto& observed = controller.queue_observation()) {
        health.queue = observed->second;
        health.queue_age_ms = age_ms(now, std::optional<Instant>(observed->first));
    }
    return health;
}

Json write_connection_health(const LiveConnectionHealth& connection) {
    Json origin = nullptr;
    if (const auto& o = connection.origin)
        origin = Json{{"organization", o->organization},
                      {"device", o->device},
                      {"logical_session", o->logical_session}};
    // Every key is written each time, with null for an absent value, so readers can rely on the
    // same shape for all connections.
    Json health = Json::object();
    health["connection"] = connection.connection.to_string();
    health["origin"] = std::move(origin);
    health["source"] = connection.source ? Json(connection.source->to_string()) : Json(nullptr);
    health["state"] = connection.state;
    health["error"] = or_null(connection.error);
    health["error_truncated"] = connection.error_truncated;
    health["reception_stopped"] = connection.reception_stopped;
    health["generation"] = connection.generation;
    health["track_generation"] = connection.track_generation;
    health["committed_frames"] = connection.committed_frames;
    health["enabled"] = connection.enabled;
    health["following"] = connection.following;
    health["owns_cursor"] = connection.owns_cursor;
    health["last_arrival_age_ms"] = or_null(connection.last_arrival_age_ms);
    health["last_decode_age_ms"] = or_null(connection.last_decode_age_ms);
    health["queue"] = queue_json(connection.queue);
    health["queue_age_ms"] = or_null(connection.queue_age_ms);
    return health;
}

}  // namespace

// Returns a view into the given text, at most limit bytes long. For "aé" (bytes 61 C3 A9) and a
// limit of 2, the byte at index 2 is a continuation byte, so end steps back to 1, where C3 starts
// a character, and "a" is returned. Reading text[limit] is in range because shorter texts have
// already returned.
std::string_view cut_at_character(std::string_view text, std::size_t limit) {
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    // A UTF-8 continuation byte (10xxxxxx) does not start a character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

void install_live_health(kui::App& app, application::SharedLatestRevision observations) {
    // The first installation stays: a later call changes nothing, not even the observation
    // counter.
    if (app.has_global<LiveHealth>())
        return;
    LiveHealth health;
    if (observations)
        health.observations = std::move(observations);
    app.set_global(std::move(health));
}

// Unforced calls count at most once a second. After one at 10.0 s, a call at 10.4 s is dropped and
// one at 11.0 s goes through. A forced call always goes through, raises the control revision and
// restarts the second, so after a forced call at 10.4 s the next unforced one counts from 11.4 s.
void mark_live_health_observation(kui::App& app, bool force) {
    if (!app.has_global<LiveHealth>())
        return;
    LiveHealth& health = app.global_mut<LiveHealth>();
    const kui::Instant now = app.clock().now();
    if (force) {
        health.last_observation = now;
        ++health.control_revision;
    } else {
        if (health.last_observation && now - *health.last_observation < std::chrono::seconds(1))
            return;
        health.last_observation = now;
    }
    // The connections' queue pressure as of this observation.
    for (const auto& outing : live_connections(app))
        app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>&) {
            if (state.live)
                state.live->controller.observe_queue(std::chrono::steady_clock::now());
        });
    // Raised only after the queues were observed, so that the new revision stands for the new
    // figures.
    health.observations->raise_to(health.observations->load() + 1);
    request_area_publication(app, live_area);
}

std::uint64_t live_health_control_revision(const kui::App& app) {
    const auto* health = app.try_global<LiveHealth>();
    return health ? health->control_revision : 0;
}

std::uint64_t live_health_observations(const kui::App& app) {
    const auto* health = app.try_global<LiveHealth>();
    return health ? health->observations->load() : 0;
}

LiveHealthSnapshot snapshot_live_health(const kui::App& app) {
    // One time serves the whole snapshot, which keeps the ages of different connections
    // comparable.
    const kui::Instant now = std::chrono::steady_clock::now();
    LiveHealthSnapshot snapshot{.revision = live_health_observations(app),
                                .control_revision = live_health_control_revision(app)};
    if (const auto* coordinator = live_coordinator(app)) {
        const auto connections = live_connections(app);
        // Counted before the limit applies, so that the document can tell when connections were
        // left out.
        snapshot.registered_count = connections.size();
        const auto owner = cursor_owner(*coordinator);
        std::size_t walked = 0;
        for (const auto& outing : connections) {
            // The limit bounds the connections walked, including those skipped for having no live
            // link. With a limit of 2, walked is 0 and 1 for the first two, and the third ends the
            // loop.
            if (walked++ == live_health_outing_limit)
                break;
            if (outing.read(app).live)
                snapshot.outings.push_back(
                    connection_health(app, outing, *coordinator, owner, now));
        }
    }
    return snapshot;
}

Json write_live_health(const LiveHealthSnapshot& snapshot) {
    Json outings = Json::array();
    for (const LiveConnectionHealth& connection : snapshot.outings)
        outings.push_back(write_connection_health(connection));
    Json document = Json::object();
    document["revision"] = snapshot.revision;
    document["control_revision"] = snapshot.control_revision;
    document["outings"] = std::move(outings);
    document["registered_count"] = snapshot.registered_count;
    // Judged by the registered count, not by the length of the list: with a limit of 2, three
    // connections give "partial" and two give "complete".
    document["status"] =
        snapshot.registered_count <= live_health_outing_limit ? "complete" : "partial";
    document["limit"] = live_health_outing_limit;
    // Matches the one-second spacing in mark_live_health_observation; the two must change
    // together.
    document["observation_interval_ms"] = 1000;
    return document;
}

}  // namespace kelvanor::desk::live_telemetry
