#pragma once
// The live state of one connection, kept with its live outing and touched only on the UI
// thread. It takes what the link sends towards the UI (the attach task's events and the current
// link's parsed frames), grows the live outing from them, waits for a state checkpoint after
// every (re)connection, collects the changes to publish and reports the connection's state.
// It never waits on the link: every take is a try; cancelling tokens and closing queues are its
// only signals back.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk/live_telemetry/cancellation_token.hpp"
#include "kelvanor-desk/live_telemetry/live_catch_up.hpp"
#include "kelvanor-desk/live_telemetry/live_source_record.hpp"
#include "kelvanor-desk/live_telemetry/reception_queue.hpp"
#include "telemetry-lib/live/live_outing.hpp"

namespace kelvanor::desk::live_telemetry {

struct LiveConnectionState {
    enum class Kind : std::uint8_t {
        connecting,
        waiting_for_checkpoint,
        receiving,
        reconnecting,
        disconnected,
        finished,
        error,
    };
    Kind kind = Kind::connecting;
    std::string message{};  // the error's text

    static LiveConnectionState of(Kind kind) { return {.kind = kind, .message = {}}; }
    static LiveConnectionState error(std::string message) {
        return {.kind = Kind::error, .message = std::move(message)};
    }
    // "connecting", "waiting_for_checkpoint", ... as the published documents name it.
    const char* name() const;
    bool terminal() const { return kind == Kind::finished || kind == Kind::error; }
    friend bool operator==(const LiveConnectionState&, const LiveConnectionState&) = default;
};

inline constexpr const char* connection_closed_message = "Live connection closed";

// Who added the session: the cloud organization, the device and its logical session.
struct LiveOrigin {
    std::string organization;
    std::string device;
    std::string logical_session;
};

// A new link of the connection, announced once its header was validated.
struct LiveLinkAnnouncement {
    telemetry::AklnStreamHeader header;
    std::shared_ptr<LiveLinkControl> control;
    CancellationToken link_token;
    // The live source the stream is archived as, and the receipt of the header the link
    // archived first; none when the stream is not archived.
    std::shared_ptr<LiveSourceRecord> source{};
    ArchiveReceipt header_receipt{};
};

// What the attach task and the connection step post for the controller, with the attempt they
// belong to.
struct LiveEvent {
    std::uint64_t attempt = 0;
    std::variant<LiveConnectionState, LiveLinkAnnouncement> body;
};

inline constexpr std::size_t live_events_capacity = 8;
using LiveEvents = BoundedQueue<LiveEvent>;

// What one publication hands to the views: the changes merged since the last one, the lowest
// sample position they touched (all bits: none), and whether the outing reached it.
struct LivePublication {
    telemetry::LiveFrameOutcome outcome;
    std::uint64_t watermark = ~std::uint64_t{0};
    bool snapshot_ready = false;
};

// The link parts a detach takes out, for a background job to close.
struct DetachedLink {
    std::optional<CancellationToken> attach_token;
    std::optional<CancellationToken> link_token;
    std::shared_ptr<LiveLinkControl> link_control;
    std::vector<FrameGuard> pending_guards;
    std::shared_ptr<LiveEvents> events;
    std::shared_ptr<BoundedQueue<PublicationItem>> publication_queue;

    // Cancels both tokens, closes both queues, then gives the guards back.
    void close();
};

// The newest archived record whose frames the outing shows, with the frames committed then: the
// exact boundary a selection of the outing's laps is made against.
struct ArchivedBoundary {
    std::uint64_t through = 0;  // the record's place in the archive
    std::uint64_t native_revision = 0;
    friend bool operator==(const ArchivedBoundary&, const ArchivedBoundary&) = default;
};

class LiveController {
  public:
    LiveController(std::shared_ptr<LiveEvents> events, CancellationToken attach_token);

    // Applies every waiting event; true when anything changed, or the error that ends the
    // connection (the state is error and the link shut down then).
    std::expected<bool, std::string> drain_events(const telemetry::TrackHandle& selected_track);
    // Applies at most one parsed frame; true for progress.
    std::expected<bool, std::string> apply_frames();
    std::optional<LivePublication> take_publication();
    // Applied frames whose laps the outing's lap entities do not show yet.
    bool publication_pending() const { return pending_publication_.has_value(); }
    // Finds the outing's laps anew against `track` (none: the stream's own finish point); kept
    // for the outing made by the next announcement when none exists. The job returned times
    // the outing's settled samples in the background and is applied by `apply_track_change`;
    // until then `track` names the track the shown laps were found against and the new one is
    // pending. A newer change cancels the job. Without a way to time laps (no track and no
    // finish point of the stream) the whole outing is the running lap at once and no job is
    // returned.
    std::optional<LiveCatchUpJob> begin_track_change(telemetry::TrackHandle track);
    // Whether `job` is the newest track change's, whose track is still pending.
    bool holds_catch_up(const LiveCatchUpJob& job) const;
    // The samples of the outing that no longer change.
    std::uint64_t settled_samples() const;
    // The newest job's laps replace the outing's (the samples that arrived meanwhile timed too),
    // its track becomes the outing's and everything is published anew; false for a superseded
    // job or without an outing.
    bool apply_track_change(LiveCatchUpJob job);
    // Cancels the running track change; the outing keeps the laps and track it shows.
    void abandon_track_change();
    // The track the shown laps were found against.
    const telemetry::TrackHandle& track() const { return track_; }
    // The track the laps are being found against: a pending change's, else the shown one.
    const telemetry::TrackHandle& next_track() const {
        return pending_track_ ? *pending_track_ : track_;
    }
    bool track_change_pending() const { return pending_track_.has_value(); }
    // Takes the link out, for a background job to close; nothing while reception is stopped or
    // a track change is pending: a disconnect waits until the new track's laps are shown.
    std::optional<DetachedLink> detach();
    void shutdown();

    bool has_waiting_frames() const;
    // No attach token, or it is cancelled.
    bool reception_stopped() const;

    const LiveConnectionState& state() const { return state_; }
    const application::Uuid& connection_id() const { return connection_id_; }
    // The identity the assistant was told before the connection existed.
    void set_connection_id(application::Uuid id) { connection_id_ = id; }
    const std::shared_ptr<const LiveOrigin>& origin() const { return origin_; }
    void set_origin(std::shared_ptr<const LiveOrigin> origin) { origin_ = std::move(origin); }
    std::uint64_t generation() const { return generation_; }
    std::uint64_t track_generation() const { return track_generation_; }
    std::uint64_t committed_frames() const { return committed_frames_; }
    std::optional<Instant> last_arrival() const { return last_arrival_; }
    std::optional<Instant> last_decode() const { return last_decode_; }
    const std::optional<std::pair<Instant, QueueSnapshot>>& queue_observation() const {
        return queue_observation_;
    }
    void observe_queue(Instant now);
    const std::optional<telemetry::LiveOuting>& outing() const { return outing_; }
    const std::shared_ptr<LiveLinkControl>& link_control() const { return link_control_; }
    // The live source the stream is archived as; none while it is not.
    const std::shared_ptr<LiveSourceRecord>& source() const { return source_; }
    // None until the archive took a record the outing applied.
    const std::optional<ArchivedBoundary>& archived_boundary() const { return archived_boundary_; }

  private:
    std::expected<bool, std::string> apply_status(std::uint64_t attempt,
                                                  LiveConnectionState status);
    std::expected<bool, std::string> apply_announcement(std::uint64_t attempt,
                                                        LiveLinkAnnouncement announcement,
                                                        const telemetry::TrackHandle& track);
    std::expected<bool, std::string> apply_item(PublicationItem item);
    void merge_pending(telemetry::LiveFrameOutcome outcome);
    void fail(std::string message);
    // Tells the live source the state the analysis reads the stream with.
    void notify_source();
    // Tells the receipt its record was applied, and notes the record as the outing's boundary.
    void record_applied(ArchiveReceipt& receipt, bool connected);

    std::optional<telemetry::TrackHandle> pending_track_{};
    std::optional<telemetry::LiveOuting> outing_{};
    std::optional<telemetry::LiveFrameOutcome> pending_publication_{};
    std::vector<FrameGuard> pending_guards_{};
    LiveConnectionState state_{};
    std::optional<std::pair<Instant, QueueSnapshot>> queue_observation_{};
    std::optional<Instant> last_arrival_{};
    std::optional<Instant> last_decode_{};
    std::optional<CancellationToken> track_token_{};
    application::Uuid connection_id_ = application::Uuid::random_v4();
    std::shared_ptr<const LiveOrigin> origin_{};
    std::uint64_t generation_ = 0;
    std::shared_ptr<LiveEvents> events_{};
    std::optional<CancellationToken> attach_token_{};
    std::shared_ptr<BoundedQueue<PublicationItem>> publication_queue_{};
    std::shared_ptr<LiveLinkControl> link_control_{};
    std::optional<CancellationToken> link_token_{};
    std::uint64_t watermark_ = ~std::uint64_t{0};
    std::uint64_t committed_frames_ = 0;
    std::uint64_t track_generation_ = 0;
    std::shared_ptr<LiveSourceRecord> source_{};
    std::optional<ArchivedBoundary> archived_boundary_{};
    telemetry::TrackHandle track_{};
};

}  // namespace kelvanor::desk::live_telemetry
