#pragma once
// The preparation jobs of the assistant's unit and reference changes. A job rebuilds every trace
// the change touches in the background of the staged command: the foreground loop advances it
// one trace per turn, the change's own checks run before every step and again before the commit,
// and the commit installs every replacement in one update before the change itself is written.
// The old trace states are then released a piece per follow-up step. A job that fails, or is
// dropped before its commit, leaves the traces as they were.
//
// A change to the current value (the same units, reference, coordinates or selection) prepares
// nothing: the first step is done and the commit reports the current revision, unchanged.
//
// The `start_*` functions take the prepared value the service side attached to the command; a
// value of another kind is the adapter's missing-preparation conflict.

#include <expected>
#include <functional>
#include <memory>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-desk-model/lap_data/selection_parts.hpp"
#include "kelvanor-desk-model/state/context_change.hpp"
#include "kelvanor-desk-model/state/context_fingerprint.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk-model/traces/reload/reload_batch.hpp"

namespace kelvanor::desk {

inline constexpr const char* unit_change_limit_message =
    "A unit change supports at most 16 channels and 256 prepared lap caches.";
inline constexpr const char* reference_change_limit_message =
    "A reference change supports at most 16 affected channels and 256 prepared lap caches.";
// A trace edited after the last preparation step, found when the change is committed.
inline constexpr const char* unit_commit_channel_changed_message =
    "A channel changed before the unit commit.";
inline constexpr const char* reference_commit_channel_changed_message =
    "A channel changed before the reference commit.";
inline constexpr const char* axis_commit_channel_changed_message =
    "A channel changed before the axis commit.";
inline constexpr const char* selection_commit_channel_changed_message =
    "A channel changed before selection commit.";
inline constexpr const char* selection_context_changed_message =
    "The workspace or analysis context changed during selection preparation.";
inline constexpr const char* selection_lap_changed_message =
    "A selected outing or lap changed during preparation.";
inline constexpr const char* unit_context_changed_message =
    "The selection, track or comparison context changed during preparation.";
inline constexpr const char* reference_context_changed_message = unit_context_changed_message;
inline constexpr const char* reference_workspace_changed_message =
    "The workspace changed during reference preparation.";
inline constexpr const char* axis_preparation_context_changed_message =
    unit_context_changed_message;
inline constexpr const char* axis_workspace_changed_message =
    "The workspace changed during axis preparation.";
inline constexpr const char* missing_reference_preparation_message =
    "Missing reference preparation.";
inline constexpr const char* missing_axis_preparation_message = "Missing axis preparation.";
inline constexpr const char* missing_selection_preparation_message =
    "Missing selection preparation.";
inline constexpr std::size_t context_change_channel_limit = 16;
// The lap caches the rebuilt traces of one change prepare together, at most.
inline constexpr std::size_t context_change_lap_cache_limit = 256;

// What one kind of change brings to the job.
struct TraceReloadChange {
    traces::JobBuilder builder;
    // Before every step and before the commit.
    std::function<std::expected<void, application::ApplicationError>(kui::Window&, kui::App&)>
        check;
    // After the replacements are installed: writes the change itself.
    std::function<UiCommitStep(const application::UiCommitRequest&, kui::Window&, kui::App&)> write;
    // The change leaves everything as it is; and the revision its commit then reports.
    std::function<bool()> unchanged = [] { return false; };
    std::function<std::uint64_t(const kui::App&)> revision = [](const kui::App&) {
        return std::uint64_t{0};
    };
    const char* limit_message = unit_change_limit_message;
    // Names the change in the texts of a channel edited, or not ready, while it is prepared.
    PreparationKind kind = PreparationKind::unit;
    const char* commit_channel_changed_message = unit_commit_channel_changed_message;
    // When set, the job takes the context's fingerprint at its first step and refuses with this
    // text once the selection, track, comparison axis or units have moved since.
    const char* context_changed_message = nullptr;
    // When set, checked after the fingerprint: what refuses the change for now (playback, other
    // windows, live outings) or bounds it, told only once the context is known to be the one
    // prepared.
    std::function<std::expected<void, application::ApplicationError>(const kui::App&)> guard = {};
    // When set, the builder of each owner in place of `builder`; none when the owner's view is
    // gone, which refuses the change.
    std::function<std::optional<traces::JobBuilder>(traces::ChannelOwner&, kui::App&)>
        owner_builder = {};
    // How a replacement is set up for the owner, when a trace collected without one is rebuilt
    // (the axis change collects every trace so); none when the owner's view is gone.
    std::function<std::optional<traces::ReplacementSetup>(traces::ChannelOwner&, kui::App&)>
        replacement_setup = {};
    // The laps the change brings into the context, found here before the selection and the
    // loaded outings when a lap a rebuilt trace draws is checked.
    std::vector<LapHandle> planned_laps = {};
    // When set, the laps a rebuilt trace draws once the change is in (its drawn laps otherwise):
    // those its steps compute ahead.
    std::function<std::vector<traces::TraceLap>(const traces::ChannelTrace&)> laps_after = {};
    // When set, the selection the change will install: the other areas' parts in it are gathered
    // after the traces and applied just before `write`.
    std::function<std::expected<std::vector<SelectedLapEntry>, application::ApplicationError>(
        const kui::App&)>
        planned_selection = {};
};

class TraceReloadJob final : public UiPreparation {
  public:
    // The channel owners are collected at the first step that finds the change to be one.
    explicit TraceReloadJob(TraceReloadChange change);

    Advance advance(kui::Window& window, kui::App& app) override;
    UiCommitStep commit(const application::UiCommitRequest& request, kui::Window& window,
                        kui::App& app) override;
    bool has_steps() const override {
        return (parts_ && !parts_->empty()) || (committed_ && !batch_.released());
    }
    // A selection change waits, rather than steps, while the lap it computes for the new
    // selection is still out.
    bool waiting() const override;
    void run_step(kui::App& app) override;
    // The laps its rebuilt traces still compute are given up.
    void cancel() override { batch_.cancel_background_work(); }
    // What the waiting assistant is told of the preparation: a unit or reference change reports
    // its validation; a selection its laps being computed once its lap part is prepared; an axis
    // change whether it scans for traces, waits for a trace's channel or computes one, with the
    // scan's owner and trace.
    std::optional<StepProgress> step_progress() const override;

    const traces::ReloadBatch& batch() const { return batch_; }

  private:
    // One trace visited; true once every owner's traces are collected.
    std::expected<bool, application::ApplicationError> collect_next(kui::App& app);
    std::size_t lap_caches_of(const traces::ReloadJob& job, kui::App& app) const;
    std::vector<traces::TraceLap> laps_after(const traces::ChannelTrace& replacement) const;
    std::expected<void, application::ApplicationError> warm_current(kui::App& app);
    // The current job's replacement is staged and its laps are computed from the next step on.
    void start_warming();
    std::expected<void, application::ApplicationError> rebuild_not_ready(kui::App& app);
    std::expected<void, application::ApplicationError> check_drawn_lap(const traces::TraceLap& lap,
                                                                       kui::App& app) const;

    std::expected<void, application::ApplicationError> check(kui::Window& window, kui::App& app);
    // Every trace collected so far had a context to prepare from (none was suspended).
    std::expected<void, application::ApplicationError> check_collected() const;
    std::expected<traces::JobBuilder, application::ApplicationError> builder_of(std::size_t owner,
                                                                                kui::App& app);
    // One step of the selection's other parts, prepared at the first; true once all gathered.
    std::expected<bool, application::ApplicationError> gather_parts(kui::App& app);

    traces::ReloadBatch batch_;
    TraceReloadChange change_;
    ContextFingerprint fingerprint_;
    std::optional<StagedSelectionParts> parts_{};
    bool owners_taken_ = false;
    bool collected_ = false;
    bool parts_gathered_ = false;
    bool committed_ = false;
    std::size_t prepared_lap_caches_ = 0;
    // The laps the current job's replacement computes ahead.
    std::vector<traces::TraceLap> warmed_laps_;
};

using PreparationJob = std::expected<std::unique_ptr<UiPreparation>, application::ApplicationError>;

// The jobs over the live channel owners (64 at most; more is refused as a limit).
PreparationJob start_unit_change(const application::Payload& prepared, kui::App& app);
PreparationJob start_reference_change(const application::Payload& prepared, kui::App& app);
// The comparison axis: every trace is rebuilt on the new x axis before the coordinates move.
PreparationJob start_axis_change(const application::Payload& prepared, kui::App& app);
// The lap selection: an owner that follows the selection gets every trace rebuilt on the new
// laps and reference; any other owner only its reference-measured traces, when the reference
// moves. First the laps of the selection as it stands, then those of the new one, are staged a
// choice per step; each must be ready to be computed from when its turn comes.
PreparationJob start_selection_change(const application::Payload& prepared, kui::App& app);

}  // namespace kelvanor::desk
