#pragma once
// Resuming following on a live connection: the newest live lap joins the lap selection, in
// place of the lap following added before when that one is still selected, while manually
// selected laps and the reference stay. The selection is planned privately from a snapshot,
// every step checks that nothing it relied on moved (the selection, the computed-channel context,
// the open workspace's revision, the connection's newest lap and follow target, the laps the
// planned selection reads), a background job freezes the planned live laps through the
// analysis worker (at the exact boundary each live outing showed),
// the traces that draw the selection are rebuilt against the planned laps (the live ones read
// from their frozen copies) one step per call, the video panel gathers the clips of the planned
// selection one per step, and the commit installs the rebuilt traces, swaps in those clips,
// replaces the selection, records the new follow target and sets following in one UI-thread
// update. Reception goes on meanwhile; a lap rollover between the steps fails the resume, and
// the assistant retries against the current lap.

#include <memory>
#include <optional>

#include "kelvanor-application/features/live_controls.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/context_fingerprint.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk-model/traces/reload/channel_context_preparation.hpp"
#include "kelvanor-desk/files_panel/live_context_preparation.hpp"
#include "kelvanor-desk/live_telemetry/follow_inputs.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"
#include "kelvanor-desk/live_telemetry/live_preparation_checks.hpp"
#include "kelvanor-desk/video/video_membership.hpp"

namespace kelvanor::desk::live_telemetry {

inline constexpr std::size_t follow_lap_limit = 16;

// How the selection changes when `target` becomes the followed lap.
enum class FollowPlanKind : std::uint8_t { none, append, replace, remove };
struct FollowPlanStep {
    FollowPlanKind kind = FollowPlanKind::none;
    std::optional<kui::EntityId> old{};
    friend bool operator==(const FollowPlanStep&, const FollowPlanStep&) = default;
};
FollowPlanStep plan_follow_membership(const SelectedLaps& selection,
                                      const std::optional<FollowTarget>& previous,
                                      kui::EntityId target);

// Applies the plan to a copy of the selection's entries; `target` is the new lap.
std::vector<SelectedLapEntry> apply_follow_plan(const SelectedLaps& selection,
                                                const FollowPlanStep& plan, const LapHandle& target,
                                                std::size_t& highlight);

class LiveFollowPreparation : public UiPreparation {
  public:
    explicit LiveFollowPreparation(application::FollowPlan plan) : plan_(std::move(plan)) {}
    // A resume given up stops its background job.
    ~LiveFollowPreparation() override;

    // While the background job runs.
    bool waiting() const override;
    Advance advance(kui::Window& window, kui::App& app) override;
    UiCommitStep commit(const application::UiCommitRequest& request, kui::Window& window,
                        kui::App& app) override;
    // Given up before its commit: the background job stops at once, and so does the rebuilt
    // traces' background work; what the stages hold goes in the follow-up steps.
    void cancel() override;
    // After the reply: the rebuilt traces (the old states once committed) are released, then the
    // video panel's clips of the planned selection are taken apart, one piece per step.
    bool has_steps() const override;
    void run_step(kui::App& app) override;
    // Steps are filed as the validation's third stage, except those of the channel stage while
    // it prepares, which are filed where that stage stands.
    std::optional<StepProgress> step_progress() const override;
    // 301 while the channel stage holds anything, 302 while the video stage does, else 303.
    std::uint16_t retirement_location() const override;

  private:
    std::expected<kui::Entity<LoadedOuting>, application::ApplicationError> validate(
        kui::Window& window, kui::App& app) const;
    std::optional<application::ApplicationError> plan(kui::Window& window, kui::App& app,
                                                      const kui::Entity<LoadedOuting>& outing);
    std::optional<application::ApplicationError> gather_videos(kui::App& app);
    std::optional<application::ApplicationError> freeze_live_laps(kui::App& app);
    std::optional<application::ApplicationError> start_live_context_job(kui::App& app);
    std::optional<application::ApplicationError> prepare_channels(kui::App& app);
    bool channel_stage_holds() const;

    application::FollowPlan plan_;
    bool planned_ = false;
    std::optional<SelectedLaps> snapshot_{};
    // What the traces are computed against, and the workspace's revision, at planning.
    ContextFingerprint context_key_{};
    std::uint64_t workspace_revision_ = 0;
    std::optional<std::vector<SelectedLapEntry>> planned_entries_{};
    std::size_t planned_highlight_ = 0;
    std::optional<kui::EntityId> target_{};
    std::optional<FollowTarget> previous_target_{};
    std::optional<PreparedLiveSource> prepared_source_{};
    PreparedNewestLap prepared_newest_{};
    bool target_not_selected_ = false;
    bool selection_change_ = false;
    // The laps of the planned selection as gathered after planning; none until then.
    std::optional<FollowInputs> inputs_{};
    // The background job freezing the planned live laps, while it runs or until its result is
    // taken; then the frozen context, checked against what was asked.
    struct LiveContextJob;
    std::shared_ptr<LiveContextJob> live_job_{};
    std::optional<std::vector<desk::PreparedLiveSource>> frozen_{};
    // The traces that draw the selection, rebuilt against the planned laps once the frozen
    // context is in; installed by the commit.
    std::optional<traces::ChannelContextPreparation> channel_stage_{};
    bool channels_done_ = false;
    // The video panel's part of the planned selection; none without a panel.
    std::optional<PreparedVideoChange> video_stage_{};
    bool video_gathered_ = false;
};

}  // namespace kelvanor::desk::live_telemetry
