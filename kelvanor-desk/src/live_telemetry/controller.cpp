/*
 * Follows one live connection and turns what it receives into publications for an outing.
 * drain_events() reads status changes and link announcements; an announcement installs the queue
 * from which apply_frames() then takes one frame per call. Outcomes of applied frames are merged,
 * with the lowest changed position kept in `watermark_`, until take_publication() hands them over.
 * `generation_` holds the attempt in force, and statuses, announcements and frames of earlier
 * attempts are dropped. A failure or the end of the session goes through shutdown(), while
 * detach() gives the open link to the caller.
 */
#include "kelvanor-desk/live_telemetry/controller.hpp"

#include <algorithm>

namespace kelvanor::desk::live_telemetry {
namespace {

using Kind = LiveConnectionState::Kind;
using telemetry::LiveFrameOutcome;
using telemetry::LiveStreamError;

// All bits set is the neutral value for std::min: combined with a change at 40 it gives 40.
constexpr std::uint64_t nothing_changed = ~std::uint64_t{0};

// A token that was given away counts as cancelled, so after detach() the connection reads as
// stopped.
bool cancelled(const std::optional<CancellationToken>& token) {
    return !token || token->is_cancelled();
}

// The first sample position an outcome changed; all bits when it changed none.
std::uint64_t first_changed_position(const LiveFrameOutcome& outcome) {
    // Rows with a range starting at 120 and a corrected sample at 95 give 95.
    std::uint64_t first = nothing_changed;
    if (!outcome.samples)
        return first;
    for (const auto& rows : outcome.samples->rows) {
        if (const auto* range = std::get_if<telemetry::PositionRange>(&rows))
            first = std::min(first, range->first);
        else
            first = std::min(first, std::get<telemetry::CorrectedSample>(rows).position);
    }
    return first;
}

bool is_header(const telemetry::AklnFrame& frame) {
    return std::holds_alternative<telemetry::AklnStreamHeader>(frame.message);
}

bool is_checkpoint(const telemetry::AklnFrame& frame) {
    return std::holds_alternative<telemetry::AklnStateSnapshot>(frame.message);
}

// A frame lost, sent twice or overtaken in flight leaves the outing unsure of the frames around
// it, whichever of them arrives first: it waits for the publisher's next checkpoint, as after a
// reconnection, instead of ending the link over one frame.
bool resumes_at_checkpoint(LiveStreamError::Kind kind) {
    return kind == LiveStreamError::Kind::AwaitingCheckpoint ||
           kind == LiveStreamError::Kind::SequenceGap ||
           kind == LiveStreamError::Kind::SequenceRegressed;
}

// An error always says something: a failure that came without a text reads as the connection
// having closed.
LiveConnectionState error_state(std::string message) {
    return LiveConnectionState::error(message.empty() ? connection_closed_message
                                                      : std::move(message));
}

std::uint64_t committed_samples(const telemetry::LiveOuting& outing) {
    return outing.storage().read()->sample_count();
}

}  // namespace

const char* LiveConnectionState::name() const {
    switch (kind) {
        case Kind::connecting:
            return "connecting";
        case Kind::waiting_for_checkpoint:
            return "waiting_for_checkpoint";
        case Kind::receiving:
            return "receiving";
        case Kind::reconnecting:
            return "reconnecting";
        case Kind::disconnected:
            return "disconnected";
        case Kind::finished:
            return "finished";
        case Kind::error:
            return "error";
    }
    return "error";
}

// The tokens are cancelled before the queues are closed and emptied, so the link is told to stop
// first. A link may lack some of its parts, so each token and pointer is tested on its own.
void DetachedLink::close() {
    if (attach_token)
        attach_token->cancel();
    if (link_token)
        link_token->cancel();
    if (events)
        events->close_and_clear();
    if (publication_queue)
        publication_queue->close_and_clear();
    if (link_control)
        link_control->reception().close_and_clear();
    pending_guards.clear();
}

LiveController::LiveController(std::shared_ptr<LiveEvents> events, CancellationToken attach_token)
    : events_(std::move(events)), attach_token_(std::move(attach_token)) {}

bool LiveController::reception_stopped() const {
    return cancelled(attach_token_);
}

bool LiveController::has_waiting_frames() const {
    return publication_queue_ && !publication_queue_->empty();
}

// Without a link the last observation is left as it is.
void LiveController::observe_queue(Instant now) {
    if (link_control_)
        queue_observation_ = std::pair(now, link_control_->queue_snapshot(now));
}

std::expected<bool, std::string> LiveController::drain_events(
    const telemetry::TrackHandle& selected_track) {
    if (!events_)
        return false;
    bool changed = false;
    // The queue is tested on each round because a terminal status calls shutdown(), which sets
    // `events_` to null in the middle of the loop.
    while (events_) {
        auto event = events_->try_pop();
        if (!event)
            break;
        std::expected<bool, std::string> applied =
            std::holds_alternative<LiveConnectionState>(event->body)
                ? apply_status(event->attempt, std::get<LiveConnectionState>(event->body))
                : apply_announcement(event->attempt,
                                     std::get<LiveLinkAnnouncement>(std::move(event->body)),
                                     selected_track);
        if (!applied) {
            // fail() sets the error state and closes the link, and the events still in the queue
            // go with it.
            fail(applied.error());
            return applied;
        }
        changed = *applied || changed;
    }
    // The attach task ended without a final word.
    if (cancelled(attach_token_) && !state_.terminal() && state_.kind != Kind::disconnected) {
        state_ = LiveConnectionState::error(connection_closed_message);
        shutdown();
        changed = true;
    }
    return changed;
}

std::expected<bool, std::string> LiveController::apply_status(std::uint64_t attempt,
                                                              LiveConnectionState status) {
    // With `generation_` at 3, a status of attempt 2 is ignored while one of attempt 3 or 4
    // counts. Once the state is terminal, no later status replaces it.
    if (attempt < generation_ || state_.terminal())
        return false;
    if (status.kind == Kind::finished) {
        if (source_)
            source_->mark_finished();
        if (outing_) {
            // The sample count is read before finish() runs, so that anything finish() appends
            // lies at or above the watermark.
            watermark_ = std::min(watermark_, committed_samples(*outing_));
            merge_pending(outing_->finish());
        }
        if (attach_token_)
            attach_token_->cancel();
    }
    generation_ = attempt;
    state_ =
        status.kind == Kind::error ? error_state(std::move(status.message)) : std::move(status);
    if (state_.kind == Kind::finished)
        notify_source();
    if (state_.terminal())
        shutdown();
    return true;
}

std::expected<bool, std::string> LiveController::apply_announcement(
    std::uint64_t attempt, LiveLinkAnnouncement announcement, const telemetry::TrackHandle& track) {
    // A link announced too late is not taken over, so its token is cancelled here; without that,
    // nothing in the controller would stop it.
    if (attempt < generation_) {
        announcement.link_token.cancel();
        return false;
    }
    if (cancelled(attach_token_)) {
        announcement.link_token.cancel();
        return false;
    }
    if (link_token_)
        link_token_->cancel();
    link_token_.reset();
    // The first announcement creates the outing; later ones hand their header to the same outing,
    // so it is carried on across a reconnection. Either way the outing waits for a checkpoint
    // before it goes on.
    if (!outing_) {
        auto created = telemetry::LiveOuting::create(announcement.header);
        if (!created)
            return std::unexpected(created.error().text());
        if (track) {
            merge_pending(created->set_finish_track(track));
            track_ = track;
        }
        created->await_checkpoint();
        outing_.emplace(std::move(*created));
    } else {
        if (auto attached = outing_->accept_header(announcement.header); !attached)
            return std::unexpected(attached.error().text());
        outing_->await_checkpoint();
    }
    // From here on frames tagged with this attempt are accepted and those of earlier ones dropped.
    generation_ = attempt;
    if (announcement.source) {
        announcement.source->mark_attached();
        source_ = std::move(announcement.source);
        record_applied(announcement.header_receipt, true);
        notify_source();
    }
    pending_guards_.clear();
    // Both links may use the same queue; closing it then would throw away the new link's frames.
    if (publication_queue_ && publication_queue_ != announcement.control->publication_queue())
        publication_queue_->close_and_clear();
    publication_queue_ = announcement.control->publication_queue();
    link_control_ = std::move(announcement.control);
    link_token_ = std::move(announcement.link_token);
    state_ = LiveConnectionState::of(Kind::waiting_for_checkpoint);
    return true;
}

// True means that a frame was taken from the queue, even if it was dropped or skipped; false means
// that the queue is empty or absent, or that reception has stopped.
std::expected<bool, std::string> LiveController::apply_frames() {
    if (cancelled(attach_token_) || !publication_queue_)
        return false;
    auto item = publication_queue_->try_pop();
    if (!item)
        return false;
    auto applied = apply_item(std::move(*item));
    if (!applied)
        fail(applied.error());
    return applied;
}

std::expected<bool, std::string> LiveController::apply_item(PublicationItem item) {
    // A frame of an older link, or one that arrives before there is an outing, is dropped
    // unapplied: its receipt goes without a word.
    if (item.link_tag != generation_ || !outing_)
        return true;
    // From here on each return path reports the receipt, as failed, skipped, reset to a checkpoint
    // or applied.
    ArchiveReceipt receipt = std::move(item.receipt);
    const auto refuse = [&](std::string text) -> std::expected<bool, std::string> {
        receipt.failed();
        return std::unexpected(std::move(text));
    };
    // A header inside the stream is first accepted by the outing and then also goes through
    // apply_frame() like other frames.
    if (is_header(item.frame)) {
        if (auto attached =
                outing_->accept_header(std::get<telemetry::AklnStreamHeader>(item.frame.message));
            !attached)
            return refuse(attached.error().text());
    }
    const bool waiting = state_.kind == Kind::waiting_for_checkpoint;
    if (waiting && !is_header(item.frame) && !is_checkpoint(item.frame)) {
        receipt.skipped();
        return true;  // skipped until the checkpoint
    }
    auto applied = outing_->apply_frame(item.frame);
    if (!applied) {
        // The outing stays and goes back to waiting for a checkpoint. True is returned because an
        // error here would make apply_frames() shut the link down.
        if (resumes_at_checkpoint(applied.error().kind)) {
            outing_->await_checkpoint();
            pending_guards_.clear();
            state_ = LiveConnectionState::of(Kind::waiting_for_checkpoint);
            receipt.checkpoint_reset();
            return true;
        }
        return refuse(applied.error().text());
    }
    LiveFrameOutcome outcome = std::move(*applied);
    // `pending_publication_` still means the earlier frames here, as this one is merged further
    // down. The guard is kept while there is something to publish, and take_publication() releases
    // it.
    const bool unpublished =
        outcome.samples.has_value() || outcome.lap_change.kind != telemetry::LapChange::Kind::None;
    if (unpublished || pending_publication_)
        pending_guards_.push_back(std::move(item.guard));
    else
        pending_guards_.clear();
    watermark_ = std::min(watermark_, first_changed_position(outcome));
    // The end of the session finishes the connection; the end of an epoch asks for a new link,
    // on which the publisher goes on with the same session.
    const bool ends = outcome.closed;
    const bool reconnect = outcome.ended && !outcome.closed;
    // Cancelling the link token makes the state choice below arrive at reconnecting. The attach
    // token is left alone, so that another link can still be announced.
    if (reconnect && link_token_)
        link_token_->cancel();
    if (ends)
        state_ = LiveConnectionState::of(Kind::finished);
    else if (link_token_ && link_token_->is_cancelled())
        state_ = LiveConnectionState::of(Kind::reconnecting);
    else if (is_header(item.frame) && state_.kind == Kind::waiting_for_checkpoint)
        ;  // a header alone does not end the wait
    else
        state_ = LiveConnectionState::of(Kind::receiving);
    if (ends) {
        if (source_)
            source_->mark_finished();
        if (attach_token_)
            attach_token_->cancel();
    }
    merge_pending(std::move(outcome));
    // Counted before the receipt is recorded, so the first frame reports 1. The header receipt of
    // an announcement does not raise the count and reports the frames committed so far.
    ++committed_frames_;
    record_applied(receipt, false);
    last_arrival_ = item.arrival;
    last_decode_ = item.dequeued;
    if (ends) {
        notify_source();
        shutdown();
    }
    return true;
}

void LiveController::merge_pending(LiveFrameOutcome outcome) {
    if (!pending_publication_) {
        pending_publication_ = std::move(outcome);
        return;
    }
    // Both outcomes must be covered, so the earlier start wins: lap changes from 7 and from 4
    // merge into one from 4.
    const std::uint64_t from =
        std::min(pending_publication_->lap_change.from, outcome.lap_change.from);
    pending_publication_->merge(std::move(outcome), from);
}

std::optional<LivePublication> LiveController::take_publication() {
    if (!pending_publication_)
        return std::nullopt;
    LivePublication publication{.outcome = std::move(*pending_publication_),
                                .watermark = std::exchange(watermark_, nothing_changed),
                                .snapshot_ready = false};
    pending_publication_.reset();
    // Published: the frames behind it no longer count against the reception budget.
    pending_guards_.clear();
    if (!outing_)
        return std::nullopt;
    // With a watermark of 500 the snapshot is not ready at 480 committed samples and is ready at
    // 500. A publication without changed positions is ready at once.
    publication.snapshot_ready = publication.watermark == nothing_changed ||
                                 committed_samples(*outing_) >= publication.watermark;
    return publication;
}

std::optional<LiveCatchUpJob> LiveController::begin_track_change(telemetry::TrackHandle track) {
    // Raising the number makes a job of an earlier change unusable: if job 1 finishes after change
    // 2 has begun, holds_catch_up() refuses it.
    ++track_generation_;
    abandon_track_change();
    if (!outing_) {
        track_ = std::move(track);
        return std::nullopt;
    }
    LiveCatchUpJob job{.track_generation = track_generation_,
                       .target = outing_->sealed_count(),
                       .tracker = outing_->prepare_lap_state(track).tracker};
    // Must be set before apply_track_change() is called, which refuses a job when no track is
    // pending.
    pending_track_ = std::move(track);
    if (!job.tracker) {
        (void)apply_track_change(std::move(job));  // nothing to time: the outing is one lap
        return std::nullopt;
    }
    // Kept so that abandon_track_change() can cancel the job after it has been handed to the
    // caller.
    track_token_ = job.track_token;
    return job;
}

void LiveController::abandon_track_change() {
    if (track_token_)
        track_token_->cancel();
    track_token_.reset();
    pending_track_.reset();
}

bool LiveController::holds_catch_up(const LiveCatchUpJob& job) const {
    return pending_track_ && job.track_generation == track_generation_;
}

std::uint64_t LiveController::settled_samples() const {
    return outing_ ? outing_->sealed_count() : 0;
}

bool LiveController::apply_track_change(LiveCatchUpJob job) {
    if (!outing_ || !holds_catch_up(job))
        return false;
    track_token_.reset();
    track_ = std::move(*pending_track_);
    pending_track_.reset();
    merge_pending(outing_->install_lap_state(std::move(job).into_lap_state()));
    // A new track can change laps anywhere in the outing, so everything from position 0 counts as
    // changed in the next publication.
    watermark_ = 0;
    notify_source();
    return true;
}

void LiveController::record_applied(ArchiveReceipt& receipt, bool connected) {
    // Ties the archive's position to the frame count at this moment; a receipt without an ordinal
    // leaves the last boundary in place.
    if (const auto ordinal = receipt.ordinal())
        archived_boundary_ =
            ArchivedBoundary{.through = *ordinal, .native_revision = committed_frames_};
    if (connected)
        receipt.connected(committed_frames_);
    else
        receipt.applied(committed_frames_);
}

void LiveController::notify_source() {
    if (source_)
        source_->send(track_, state_.kind == Kind::finished, state_.kind == Kind::disconnected,
                      committed_frames_);
}

void LiveController::fail(std::string message) {
    state_ = error_state(std::move(message));
    shutdown();
}

void LiveController::shutdown() {
    // A failed connection sends nothing more: what the outing holds is final from its sealed
    // samples on.
    if (state_.kind == Kind::error && outing_) {
        watermark_ = std::min(watermark_, outing_->sealed_count());
        merge_pending(outing_->stop_reception());
    }
    // The parts leave the members before they are closed, so the controller keeps no closed queue
    // that drain_events() or apply_frames() could still read.
    DetachedLink link{.attach_token = std::exchange(attach_token_, std::nullopt),
                      .link_token = std::exchange(link_token_, std::nullopt),
                      .link_control = std::exchange(link_control_, nullptr),
                      .pending_guards = std::exchange(pending_guards_, {}),
                      .events = std::exchange(events_, nullptr),
                      .publication_queue = std::exchange(publication_queue_, nullptr)};
    // Cancelled but kept, so that reception reads as stopped.
    if (link.attach_token) {
        link.attach_token->cancel();
        attach_token_ = link.attach_token;
    }
    link.close();
}

std::optional<DetachedLink> LiveController::detach() {
    // Refused while a track change is pending, and also once reception has stopped, when there is
    // no open link left to hand over.
    if (cancelled(attach_token_) || track_change_pending())
        return std::nullopt;
    state_ = LiveConnectionState::of(Kind::disconnected);
    queue_observation_.reset();
    if (source_)
        source_->mark_detached();
    notify_source();
    // Unlike shutdown(), this closes nothing: the caller receives the link still open and has to
    // call close() on it.
    DetachedLink link{.attach_token = std::exchange(attach_token_, std::nullopt),
                      .link_token = std::exchange(link_token_, std::nullopt),
                      .link_control = std::exchange(link_control_, nullptr),
                      .pending_guards = std::exchange(pending_guards_, {}),
                      .events = std::exchange(events_, nullptr),
                      .publication_queue = std::exchange(publication_queue_, nullptr)};
    // Without its attach token the connection reads as stopped at once; the job cancels it.
    return link;
}

}  // namespace kelvanor::desk::live_telemetry
