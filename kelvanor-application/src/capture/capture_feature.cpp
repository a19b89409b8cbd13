/*
 * Turns a "window" operation into an analysis job and lets identical pending requests of one
 * client share it. run_background checks the request and the services it needs, then admit looks
 * the key up in the admissions table under a lock. The caller that created the slot submits the
 * job and settles the slot with the job or the error; callers that joined wait on that slot and
 * answer with the same job ID. A reply means that the job was admitted, not that the image is
 * finished.
 */
#include "kelvanor-application/capture/capture_feature.hpp"

#include "kelvanor-application/registry/typed_operation.hpp"

namespace kelvanor::application {
namespace {

constexpr std::uint64_t retry_after_ms = 250;
constexpr const char* wait_tool = "analysis__wait_for_job";

constexpr const char* window_description =
    "Export a fresh rendered window to a new ZIP containing view.png and manifest.json. Returns "
    "an analysis job; wait with analysis.wait_for_job. Redraws the window and copies the first "
    "frame built after the request, never an older frame shown again, without focusing it or "
    "waiting on the GPU; the manifest reports scene_built_after_request and "
    "request_to_frame_ms. Values still computing in that frame show as placeholders (for "
    "example \u2026), so read widget_data for pending state. May return busy if no suitable "
    "frame is drawn in time (very expensive frames), or conflict if its context changed. "
    "Supports published windows (Direct3D on Windows, Metal on macOS), up to 8 million pixels. "
    "Set target to a visible page, plot, widget row or widget ID to crop its actual rendered "
    "container, including axes and legends. Targets partly scrolled out of view, hidden or "
    "drawn more than once return unavailable with the reason; scroll, expand or select the view "
    "first when needed. Named targets belong to the main workspace; omit target for an "
    "auxiliary window. Identical pending requests from this client share a job; completed "
    "images are never silently reused. Do not loop or issue parallel screenshot requests.";

// Holds a reference to the service, so it must not outlive it; admit makes one on the stack for a
// single table lookup.
class PendingJobs final : public JobActivity {
  public:
    explicit PendingJobs(const AnalysisService& service) : service_(service) {}
    bool is_active(const Uuid& job) const override { return service_.job_is_pending(job); }

  private:
    const AnalysisService& service_;
};

Json new_job_reply(const Uuid& job) {
    Json reply = Json::object();
    reply["id"] = job.to_string();
    reply["state"] = "queued";
    reply["coalesced"] = false;
    reply["wait_tool"] = wait_tool;
    return reply;
}

// Leaves out "state", unlike new_job_reply: the job was admitted by another call and may have
// moved past "queued" by now.
Json joined_reply(const Uuid& job) {
    Json reply = Json::object();
    reply["id"] = job.to_string();
    reply["coalesced"] = true;
    reply["wait_tool"] = wait_tool;
    return reply;
}

Task<Outcome> wait_for_slot(std::shared_ptr<CaptureSlot> slot) {
    while (true) {
        // The generation is read before the state. If the slot settles between the check and the
        // wait, the generation no longer matches and the wait returns at once, so the wake-up is
        // not lost.
        const auto seen = slot->settled().generation();
        if (slot->state() == CaptureSlot::settled_state)
            break;
        (void)co_await slot->settled().wait(seen, CaptureClock::time_point::max());
    }
    // Joiners get the same error as the creator of the slot, including the cancelled error left by
    // a dropped hold.
    if (slot->failure())
        co_return std::unexpected(*slot->failure());
    co_return joined_reply(slot->job());
}

}  // namespace

CaptureFeature::CaptureFeature(CaptureFeatureState state) : state_(std::move(state)) {}

FeatureDescriptor CaptureFeature::descriptor() const {
    FeatureDescriptor feature;
    feature.id = "capture";
    feature.description = "Admitted asynchronous view exports";
    feature.version = 2;
    feature.capture = true;
    feature.operations.push_back(register_typed_operation<Record<Capture>>(
        "window", window_description, ExecutionClass::background_job));
    return feature;
}

Task<Outcome> CaptureFeature::run_background(std::string operation, Json arguments, Uuid client,
                                             SnapshotRef snapshot) const {
    if (operation != "window")
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, "Unknown capture operation."));
    if (!snapshot)
        co_return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "View context is awaiting publication.", retry_after_ms));
    auto checked =
        check_capture_request(std::move(arguments), *snapshot, state_.main_window, state_.live);
    if (!checked)
        co_return std::unexpected(std::move(checked.error()));
    if (!state_.runtime || !state_.runtime->running())
        co_return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "Capture service is starting.", retry_after_ms));
    if (!state_.analysis)
        co_return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable, "The bundled analysis worker is unavailable."));
    co_return co_await admit(std::move(*checked), std::move(snapshot), client);
}

Task<Outcome> CaptureFeature::admit(CheckedCapture checked, SnapshotRef snapshot,
                                    Uuid client) const {
    // The client is part of the key: one assistant never receives another one's job.
    const std::string key = client.to_string() + '\n' + capture_key(checked, snapshot->snapshot_id);
    std::shared_ptr<CaptureSlot> slot;
    bool joined = false;
    {
        // The lock covers pruning, lookup and insertion, and ends with this block. No co_await
        // happens inside it, so a suspended coroutine does not keep the mutex.
        std::lock_guard lock(*admissions_lock_);
        PendingJobs jobs(*state_.analysis);
        auto admitted = admit_capture_key(*admissions_, key, jobs);
        if (!admitted)
            co_return std::unexpected(std::move(admitted.error()));
        joined = !admitted->second;
        slot = std::move(admitted->first);
    }
    if (joined)
        co_return co_await wait_for_slot(std::move(slot));
    // Joiners wait on the slot without a deadline, so it has to be settled on every way out. If
    // this coroutine is destroyed or throws before it settles the slot, the hold does so with a
    // cancelled error.
    const CaptureSlotHold hold(slot);

    // The job's preparation callback keeps a copy of this pointer, so the checked arguments and
    // the snapshot outlive this coroutine and stay the same through repeated attempts.
    auto preparation = std::make_shared<const CapturePreparation>(CapturePreparation{
        .arguments = std::move(checked.arguments),
        .snapshot = std::move(snapshot),
        .revisions = checked.revisions,
        .live = state_.live,
        .channel = state_.channel,
        .runtime = state_.runtime,
        .tracker = state_.tracker,
    });
    JobRequest request{
        .request = pending_preparation_request(),
        .sources = {},
        .token = JobToken(),
        .hold = state_.analysis->hold(),
        .preparation =
            [preparation](JobToken token) { return prepare_capture(preparation, token); },
        .completion_hook = nullptr,
        .attachment = nullptr,
        .reserve_sources = false,
    };
    auto job = co_await state_.analysis->admit(std::move(request), client);
    if (!job) {
        // The slot takes its copy of the error first, because the next statement moves it out.
        slot->settle_failure(job.error());
        co_return std::unexpected(std::move(job.error()));
    }
    // An identical request now finds a settled slot and gets this ID without waiting. Once the job
    // is no longer active, pruning drops the entry and the same request starts a new job.
    slot->settle(CaptureSlot::job_outcome, *job);
    co_return new_job_reply(*job);
}

}  // namespace kelvanor::application
