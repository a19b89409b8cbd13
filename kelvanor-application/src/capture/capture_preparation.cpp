/*
 * Prepares one capture job: gets a frame through a ticket, checks that it answers the request, has
 * its pixels written to a file and builds the worker's request. prepare_capture repeats
 * attempt_capture while it fails with busy, unless the job is cancelled or a view context has
 * moved. An attempt pushes a ticket into the channel, waits for a status and then for the frame,
 * builds the manifest, and only then starts the pixel transfer on the runtime. The ticket and the
 * transfer each have a guard object that closes their queues, so a waiting side is answered even
 * when the other side ends early.
 */
#include "kelvanor-application/capture/capture_preparation.hpp"

#include <cmath>

#include "kelvanor-application/assets/download_preparation.hpp"
#include "kelvanor-application/ipc/bounded_encoding.hpp"

namespace kelvanor::application {
namespace {

constexpr std::uint64_t retry_after_ms = 250;
// How long past the ticket's deadline the attempt still waits for the UI thread's answer: the
// pump reports a timed-out ticket itself, this only covers a UI thread that no longer runs.
constexpr auto answer_grace = std::chrono::seconds(1);

using Attempt = std::expected<PreparedRequest, ApplicationError>;

ApplicationError changed_context() {
    return capture_failure(CaptureError{.kind = CaptureErrorKind::changed});
}

ApplicationError frame_cancelled() {
    return capture_failure(CaptureError{.kind = CaptureErrorKind::cancelled});
}

// Both sides use the same context index. Any difference counts as a move, not just a higher
// number.
bool contexts_moved(const CapturePreparation& preparation) {
    for (std::size_t i = 0; i < preparation.revisions.size(); ++i)
        if (preparation.live(i) != preparation.revisions[i])
            return true;
    return false;
}

// Cuts off fractions, so 16.9 ms gives 16. A negative duration becomes 0, since the cast to
// unsigned would turn it into a huge number.
std::uint64_t whole_ms(CaptureClock::duration duration) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

// Ends the ticket when the attempt ends, however it ends: the pump drops a ticket nobody waits
// for, the redraws stop, and a frame delivered late is thrown away.
struct TicketRelease {
    CaptureTicket ticket;
    ~TicketRelease() {
        ticket.pending->store(false);
        ticket.cancel->store(true);
        ticket.status->close();
        ticket.frame->close();
    }
};

CaptureTicket make_ticket(const CapturePreparation& preparation,
                          CaptureClock::time_point deadline) {
    CaptureTicket ticket;
    ticket.window = preparation.arguments.window;
    ticket.crop_target = preparation.arguments.target;
    ticket.deadline = deadline;
    ticket.snapshot_revision = preparation.snapshot->revision;
    // The guard gets the revisions recorded when the request was checked, not the current ones, so
    // it judges the frame against what the client asked for.
    ticket.guard = std::make_shared<const CaptureGuard>(preparation.tracker, preparation.live,
                                                        preparation.revisions);
    return ticket;
}

// A frame is used only when it shows the published context, was built after the request and is
// cropped exactly when a target was asked for.
bool frame_fits(const CapturePreparation& preparation, const CapturedFrame& frame,
                CaptureClock::time_point requested_at) {
    // A frame without a scene_built_at is refused, since nothing shows that it was built after the
    // request. The size test ties the buffer to the dimensions sent to the worker: 800 by 600
    // pixels need exactly 1,920,000 bytes. Width is widened first so that the product is computed
    // in size_t.
    return frame.context_revision == preparation.snapshot->revision &&
           frame.captured_at >= requested_at && frame.scene_built_at &&
           *frame.scene_built_at >= requested_at &&
           frame.crop.has_value() == preparation.arguments.target.has_value() && frame.width > 0 &&
           frame.height > 0 && frame.pixels.size() == std::size_t{frame.width} * frame.height * 4;
}

Json crop_of(const CapturedFrame& frame) {
    // Without a target the crop is the whole frame, so the worker gets four numbers in either
    // case.
    const CropRectangle crop = frame.crop.value_or(CropRectangle{0, 0, frame.width, frame.height});
    return Json::array({crop.x, crop.y, crop.width, crop.height});
}

using TransferResult = std::expected<TransferredPixels, ApplicationError>;

// Closes the queue however the task holding it ends, also when the capture thread drops it
// unfinished, so the attempt waiting on the queue is answered.
struct ClosedAtEnd {
    std::shared_ptr<AsyncQueue<TransferResult>> queue;
    ~ClosedAtEnd() { queue->close(); }
};

Task<void> transfer_into(std::shared_ptr<const CapturedFrame> frame,
                         CaptureClock::time_point deadline, JobToken token,
                         std::shared_ptr<const CaptureGuard> guard,
                         std::shared_ptr<AsyncQueue<TransferResult>> done) {
    const ClosedAtEnd closing{done};
    TransferResult result = co_await transfer_capture_pixels(std::move(frame), deadline,
                                                             std::move(token), std::move(guard));
    (void)done->try_push(result);  // room for exactly this one result
}

// The pixel transfer on the capture thread, awaited here.
Task<TransferResult> run_transfer(const CapturePreparation& preparation,
                                  std::shared_ptr<const CapturedFrame> frame,
                                  CaptureClock::time_point deadline, JobToken token,
                                  std::shared_ptr<const CaptureGuard> guard) {
    auto done = std::make_shared<AsyncQueue<TransferResult>>(1);
    // A missing runtime and a refused spawn both end as busy, which makes prepare_capture try
    // again with a new ticket.
    const bool spawned = preparation.runtime &&
                         preparation.runtime->spawn(transfer_into(
                             std::move(frame), deadline, std::move(token), std::move(guard), done));
    if (!spawned)
        co_return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "Capture service is starting.", retry_after_ms));
    // No deadline is needed here: the transfer checks the deadline before each slice, and
    // ClosedAtEnd closes the queue if no result was pushed.
    auto popped = co_await done->pop(CaptureClock::time_point::max());
    if (!popped.item)
        co_return std::unexpected(job_cancelled_error());
    co_return std::move(*popped.item);
}

// One try from the ticket to the finished request. An error with the code busy leads to another
// try in prepare_capture; other errors end the job.
Task<Attempt> attempt_capture(const CapturePreparation& preparation, const JobToken& token) {
    if (token.cancel_state())
        co_return std::unexpected(job_cancelled_error());
    // Comes before the ticket, so that an unusable destination ends the attempt without asking for
    // a frame.
    auto staging = prepare_partial_download_path(preparation.arguments.destination);
    if (!staging)
        co_return std::unexpected(std::move(staging.error()));
    const auto requested_at = CaptureClock::now();
    const auto deadline = requested_at + capture_deadline;
    // Wall-clock time is read once, for the manifest. Later times are added to it as distances on
    // CaptureClock, the clock that the deadline and the frame checks use.
    const std::uint64_t requested_at_unix_ms = unix_now_ms();

    // Must exist before the push, so that each later exit, early or not, ends the ticket.
    TicketRelease release{make_ticket(preparation, deadline)};
    // The channel gets a copy. Its flags and queues are reached through pointers, so release still
    // controls the queued ticket after the push.
    CaptureTicket queued = release.ticket;
    if (preparation.channel->tickets.try_push(queued) != PushResult::pushed)
        co_return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "A capture ticket is already pending.", retry_after_ms));
    if (preparation.channel->wake_pump)
        preparation.channel->wake_pump();

    // Two answers come in turn, a status and then the frame. For each, no item means a closed
    // queue, reported as cancelled, or a timeout; an item can still carry an error of its own.
    auto status = co_await release.ticket.status->pop(deadline + answer_grace);
    if (!status.item)
        co_return std::unexpected(status.closed ? frame_cancelled()
                                                : capture_failure({CaptureErrorKind::timed_out}));
    if (!*status.item)
        co_return std::unexpected(capture_failure(status.item->error()));
    auto reply = co_await release.ticket.frame->pop(deadline + answer_grace);
    if (!reply.item)
        co_return std::unexpected(reply.closed ? frame_cancelled()
                                               : capture_failure({CaptureErrorKind::timed_out}));
    if (!*reply.item)
        co_return std::unexpected(capture_failure(reply.item->error()));
    // The frame has arrived, so the ticket stops being pending now. Leaving this to release would
    // keep it pending during the whole pixel transfer.
    release.ticket.pending->store(false);
    if (token.cancel_state())
        co_return std::unexpected(job_cancelled_error());
    // Shared, because the transfer runs as a task of its own and may still read the pixels after
    // this coroutine is gone.
    auto frame = std::make_shared<const CapturedFrame>(std::move(**reply.item));
    if (!frame_fits(preparation, *frame, requested_at))
        co_return std::unexpected(changed_context());

    Json manifest = capture_manifest(preparation, *frame, requested_at, requested_at_unix_ms,
                                     release.ticket.guard->is_current());
    // Tested before the transfer, so that a manifest over the limit fails without any pixels being
    // written.
    if (auto fits = encode_result_within_limit(manifest, capture_manifest_limit_bytes); !fits)
        co_return std::unexpected(std::move(fits.error()));
    auto pixels = co_await run_transfer(preparation, frame, deadline, token, release.ticket.guard);
    if (!pixels)
        co_return std::unexpected(std::move(pixels.error()));

    Json arguments = Json::object();
    arguments["input"] = pixels->files->pixels().string();
    arguments["sha256"] = pixels->sha256;
    arguments["width"] = frame->width;
    arguments["height"] = frame->height;
    arguments["crop"] = crop_of(*frame);
    arguments["destination"] = preparation.arguments.destination;
    arguments["temporary"] = staging->string();
    arguments["manifest"] = std::move(manifest);
    // The files travel with the request as its attachment. CaptureFiles deletes the pixel file and
    // its folder with the last owner, so dropping it here would leave "input" naming a file that
    // is gone.
    co_return PreparedRequest{.request = AnalysisRequest{.operation = "__encode_capture",
                                                         .source = "",
                                                         .context = std::move(arguments)},
                              .reserve_sources = false,
                              .attachment = std::move(pixels->files)};
}

}  // namespace

// Writes scene_built_after_request and context_matches_capture as plain true. They hold because
// attempt_capture calls this after frame_fits has accepted the frame, so another caller has to
// make the same check first.
Json capture_manifest(const CapturePreparation& preparation, const CapturedFrame& frame,
                      CaptureClock::time_point requested_at, std::uint64_t requested_at_unix_ms,
                      bool context_current) {
    const Capture& arguments = preparation.arguments;
    const double built_after_ms = std::chrono::duration<double, std::milli>(
                                      frame.scene_built_at.value_or(requested_at) - requested_at)
                                      .count();
    Json manifest = Json::object();
    manifest["kind"] = "rendered_kelvanor_window";
    manifest["window"] = arguments.window.to_string();
    manifest["target"] = arguments.target ? Json(arguments.target->to_string()) : Json(nullptr);
    manifest["snapshot_id"] = preparation.snapshot->snapshot_id.to_string();
    manifest["snapshot_revision"] = preparation.snapshot->revision;
    manifest["renderer_frame"] = frame.renderer_frame;
    manifest["scene_generation"] = frame.scene_generation;
    manifest["requested_at_unix_ms"] = requested_at_unix_ms;
    // A request at 1000 whose frame was captured 40 ms later gives 1040.
    manifest["captured_at_unix_ms"] =
        requested_at_unix_ms + whole_ms(frame.captured_at - requested_at);
    manifest["scene_built_after_request"] = true;
    // Rounded to one decimal: 12.345 ms becomes 123.45, then 123, then 12.3. The span ends when
    // the scene was built, not at captured_at.
    manifest["request_to_frame_ms"] = std::round(built_after_ms * 10.0) / 10.0;
    manifest["context_matches_capture"] = true;
    // Tells whether the contexts were still current when the manifest was made. False is recorded
    // and does not fail the capture.
    manifest["context_current_after_readback"] = context_current;
    manifest["visible_presentation_measured"] = false;
    Json contexts = Json::object();
    for (const std::string_view area : capture_contexts)
        contexts[std::string(area)] = preparation.snapshot->document(area);
    manifest["contexts"] = std::move(contexts);
    return manifest;
}

Task<std::expected<PreparedRequest, ApplicationError>> prepare_capture(
    std::shared_ptr<const CapturePreparation> preparation, JobToken token) {
    while (true) {
        if (token.cancel_state())
            co_return std::unexpected(job_cancelled_error());
        // Checked again in every round: the recorded revisions stay fixed, so once a context has
        // moved, further attempts could not show the requested view.
        if (contexts_moved(*preparation))
            co_return std::unexpected(changed_context());
        Attempt attempt = co_await attempt_capture(*preparation, token);
        if (attempt || attempt.error().code != ErrorCode::busy) {
            token.set_deferred(false);
            co_return attempt;
        }
        // The job stays marked as deferred through the pause and the next attempt, until an
        // attempt ends with something other than busy. The result of the sleep is not needed,
        // since the loop starts by reading the token.
        token.set_deferred(true);
        co_await sleep_for(capture_retry_delay);
    }
}

}  // namespace kelvanor::application
